// One client session with a mail server, and the line engine every protocol
// of the library shares: it owns the connection, turns the byte stream into
// lines (GetLine) and replies (GetReply), sends commands (Command) and keeps
// the small state that says which SMTP step may come next. The POP3 session
// derives from it and replaces only GetReply, so line framing, command
// sending, time-outs and the lost-connection handling live here once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "meter/progress_meter.h"
#include "smtp/attached_file.h"
#include "smtp/dot_stuffing.h"

namespace wrenmail {

// Protocol state; the values show up in the trace ("State = %d").
enum class SmtpState : std::int16_t {
  kNoConnection = -1,
  kReady = 0,           // connected and greeted, no mail open
  kSenderAccepted = 2,  // MAIL FROM accepted, recipients may follow
  kData = 3,            // DATA accepted, message text may be sent
};

// Which recipient list an accepted address is added to.
enum class RecipientKind { kTo = 0, kCc = 1, kBcc = 2 };

// Receives are at most this big; read-ahead happens only below the second.
inline constexpr int kReceiveChunk = 1024;
inline constexpr std::size_t kReadAheadBelow = 512;
// One reply (all its lines), and one line while it is still incomplete, may
// not grow beyond this: a server that sends more is treated as lost instead
// of being allowed to fill our memory.
inline constexpr std::size_t kMaxReplyBytes = 64 * 1024;

class CSmtp {
 public:
  CSmtp();  // the POP3 session's constructor
  CSmtp(const char* full_name, const char* user, const char* domain);
  virtual ~CSmtp();
  CSmtp(const CSmtp&) = delete;
  CSmtp& operator=(const CSmtp&) = delete;

  // The engine. Every call between these goes through the virtual table so
  // that a derived session's GetReply serves Command and Connect.
  virtual int GetReply();  // reply class (code / 100), or -1
  virtual int Connect(const char* host, int port);
  virtual int Connect(const char* host);
  virtual int GetBuffer(char* buffer, int size);
  virtual std::string GetLine();              // one line with its end; empty: none
  // Like GetLine, but a line longer than max_bytes comes in pieces of
  // max_bytes without a line end; only the last piece of a line ends in LF.
  std::string GetLinePiece(size_t max_bytes);
  virtual int Command(std::string_view text);  // text ends in CR LF
  virtual void Disconnect();

  void ClearReply();
  void ReportReply();
  void FlushInBuffer();
  void LostServerConnect();
  int SetTimeOut(int seconds);

  // SMTP steps.
  int OpenData();
  int SendLine(const char* text);
  int CloseData();
  int Quit();
  int Noop();
  int Verify(const char* address, char* buffer, int size);
  int Expand(const char* list, char* buffer, int size);
  int Help(const char* topic, char* buffer, int size);
  int Abort();
  void ResetState();
  void ClearMail();
  void ClearAttachedList();

  // The envelope (envelope.cpp).
  int MailFrom();
  int MailTo(const std::string& address, const std::string& header_form, RecipientKind kind);
  int MailTos(const char* recipients, RecipientKind kind);
  int SetFromAddr(const char* sender);

  // Settings a caller changes on a live session.
  int SetCharSet(const char* charset);
  int SetProgressBar(int on);
  int SetDefEncodeMethod(const char* encoding);
  int SetSubject(const char* subject);
  int SetDate(const char* date);

  int code() const { return m_code; }
  const std::string& reply() const { return m_reply; }
  SmtpState state() const { return m_state; }
  int timeout() const { return m_timeout; }
  bool connected() const { return m_connected != 0; }
  const std::string& to() const { return m_to; }
  const std::string& cc() const { return m_cc; }
  const std::string& bcc() const { return m_bcc; }
  const std::string& subject() const { return m_subject; }
  const std::string& date() const { return m_date; }
  const std::string& charset() const { return m_charset; }
  const std::string& encoding() const { return m_encoding; }
  const std::string& domain() const { return m_domain; }
  const std::string& sender() const { return m_sender; }
  const std::string& fromHeader() const { return m_fromHeader; }
  bool showProgress() const { return m_showProgress != 0; }

  // Composition (composition.cpp, send_files.cpp, send_flow.cpp,
  // attachments.cpp, temp_files.cpp).
  enum class TempFile { kHeader, kAttach };
  int SendMail(const char* to, const char* cc, const char* bcc, const char* subject, const char* body,
               const char* attachments);
  int SendFinalMail(const char* body);
  int MailData(const std::string& header_block, std::string_view body);
  int SendMailFiles();  // bytes sent, or -1
  int AddAttachFile(const char* path, const char* type, const char* subtype, int encode);
  int AttachFileList(const char* list);
  std::string MakeBoundary() const;
  int ProcessAttachedFile(const AttachedFile& record);
  void SetTempFilename();
  int OpenTempFile(TempFile which);  // empty and ready for writing: 0, else -1
  void RemoveTempFiles();
  const std::string& headerFileName() const { return m_headerFileName; }
  const std::string& attachFileName() const { return m_attachFileName; }
  const std::string& boundary() const { return m_boundary; }
  const std::vector<AttachedFile>& attachList() const { return m_attachList; }
  ProgressMeter& meter() { return m_meter; }

 protected:
  // The one check behind every step that needs a state: E2107 without a
  // connection, E2103 in any other wrong state.
  bool RequireState(SmtpState needed);
  // The only writer of m_state.
  void EnterState(SmtpState next);
  // Copies m_reply out by the copy-out rule.
  int CopyReply(char* buffer, int size) const;
  // Sends a command that must be answered with class 2: 0 when it was,
  // else E2100 with the reply text and -1.
  int CommandOk(std::string_view text);

  int m_soc = -1;
  int m_code = 0;
  int m_timeout;
  SmtpState m_state = SmtpState::kNoConnection;
  std::int16_t m_connected = 0;
  std::string m_to;
  std::string m_cc;
  std::string m_bcc;
  std::string m_subject;
  std::string m_date;
  std::string m_charset = "us-ascii";
  std::string m_domain;
  std::string m_fromHeader;
  std::string m_sender;
  std::string m_reply;
  std::vector<AttachedFile> m_attachList;
  int m_showProgress;
  std::string m_boundary;
  ProgressMeter m_meter;
  std::string m_encoding = "7bit";
  std::string m_socbuffer;  // received bytes not yet returned as lines; NULs are data
  std::FILE* m_attachFile = nullptr;
  std::FILE* m_headerFile = nullptr;
  std::string m_host;
  std::string m_headerFileName;
  std::string m_attachFileName;

  // Longest line GetLine will gather before giving the connection up. A
  // derived session that reads message data may raise it.
  std::size_t m_maxLineBytes = kMaxReplyBytes;
  // Line ends and leading dots of the message text sent with SendLine,
  // carried from one call to the next; fresh each time DATA is accepted.
  DataLines m_dataLines;

 private:
  void InitSession();
  std::string NextLine(size_t piece_bytes);
};

}  // namespace wrenmail
