// One POP3 mailbox session. It is an SMTP session's line engine (GetLine,
// Command, Disconnect, Quit) with POP3's own reply classification, and the
// reader of the message it retrieved last.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "pop3/pop3_capabilities.h"
#include "reader/mail_reader.h"
#include "smtp/sasl.h"
#include "smtp/csmtp.h"

namespace wrenmail {

// A multi-line LIST answer may be long for a big mailbox, but not endless.
inline constexpr std::size_t kMaxListResultBytes = 4 * 1024 * 1024;

// How a retrieved answer is kept in a file: as the reader takes it (every
// line as the server sent it, dots still doubled, ending in the dot line), or
// as the plain message other mail programs expect.
enum class RetrievedForm { kStored, kPlainMessage };

// Where a retrieved answer goes, for the copy and for what it reports.
struct RetrievalTarget {
  int message = 0;                             // the number asked for
  const char* name = "temporary message file";  // for a failed write's message
  // The most bytes the file may take, terminating line included (-1: no
  // bound); an answer beyond it is consumed unwritten and *too_large set.
  int64_t room = -1;
  RetrievedForm form = RetrievedForm::kStored;
};

class CPop3 : public CSmtp, public CMailReader {
 public:
  CPop3();
  ~CPop3() override;

  // 2 for a "+OK" status line, -1 for anything else or nothing.
  int GetReply() override;
  // QUIT, where the server makes the session's deletions. -1 with E2110 when
  // a session that was logged in ends without the server's answer to it.
  int Quit();

  int LoginPort(const char* host, int port, const char* user, const char* password);
  int Login(const char* host, const char* user, const char* password);
  // A login with CAPA, STLS or TLS from the first byte, and SASL or USER/PASS
  // (pop3_secure_login.cpp).
  int LoginSecure(const char* host, int port, int security, const char* user, const char* password,
                  const char* mechanism);

  // A command whose "+OK" line carries a number (STAT, LIST n, LAST).
  int Query(const std::string& command);
  // A command whose answer is only "+OK" or not.
  int Execute(const std::string& command);
  int HowManyMsgs();
  int HowManyBytes();
  int RetrResults();
  int ListMails();
  int ListSize(int n);

  // Retrieval (retrieval.cpp). The bytes copied, or -1 with the cause in the
  // last message (a failed write, a close or stall inside the answer, a stop).
  int WriteToFile(std::FILE* file, const RetrievalTarget& target = {}, bool* too_large = nullptr);
  int RetrMail(int n);
  int MailTop(int n);
  int RetrIntoFile(int n, const char* path, int overwrite,
                   RetrievedForm form = RetrievedForm::kStored);

  const std::string& results() const { return m_results; }
  int resultSize() const { return m_resultsize; }
  const std::string& replyLine() const { return m_replyline; }
  int mailSize() const { return m_mailsize; }

 private:
  // The lines of a multi-line answer up to its dot line, appended to lines,
  // at most cap bytes of them: their count, or -1 when the dot line never
  // came (the connection is then gone).
  int ReadDotList(std::string* lines, std::size_t cap, const char* what);
  // CAPA and its list; false (offered left empty) for a server without it.
  bool ReadCapabilities(Pop3Capabilities* offered);
  // USER/PASS or a SASL exchange; 0, or -1 with a message set.
  int SendCredentials(SaslMechanism mechanism, const char* user, const char* password);
  // The common shape of RetrMail and MailTop; asked is the message number
  // the command names, failed_state their answer for a session that is not
  // ready.
  int RetrieveIntoMessageFile(const char* name, int n, const std::string& command, int asked,
                              bool always_size, int failed_state);

  int32_t m_resultsize = 0;
  std::string m_replyline;
  std::string m_results;
  int32_t m_expected = 0;
};

}  // namespace wrenmail
