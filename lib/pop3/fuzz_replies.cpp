// Fuzzes the readers of what a server sends, fed from a socket pair whose
// other end holds the input and is then closed: the SMTP reply reader
// (CSmtp::GetReply, multi-line replies included), the POP3 status line reader
// (CPop3::GetReply, blank lines before it), the multi-line LIST answer
// (RetrResults) and the copy of a RETR answer into a file (WriteToFile).
// Whatever they keep must be exactly what the server sent, in order.
//
// Input: byte 0 picks the reader; the rest is what the server sends.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "frame/messages.h"
#include "pop3/cpop3.h"

namespace {

using wrenmail::CPop3;
using wrenmail::CSmtp;
using wrenmail::SmtpState;

[[noreturn]] void Fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz_replies: %s: [%.*s]\n", what, static_cast<int>(std::min<size_t>(detail.size(), 400)),
               detail.data());
  std::abort();
}

bool IsPrefix(std::string_view prefix, std::string_view of) { return of.substr(0, prefix.size()) == prefix; }

// A session whose connection is one end of the socket pair.
template <typename Session>
class Attached : public Session {
 public:
  explicit Attached(int socket) {
    this->AttachConnectionForTest(socket, SmtpState::kReady, 1);
  }
};

using AttachedSmtp = Attached<CSmtp>;
using AttachedPop3 = Attached<CPop3>;

void FuzzSmtpReply(int socket, const std::string& sent) {
  AttachedSmtp session(socket);
  const int result = session.GetReply();
  if (result < -1 || result > 9) Fail("reply class out of range", sent);
  if (!IsPrefix(session.reply(), sent)) Fail("reply text is not what was sent", session.reply());
  if (result >= 0 && (session.reply().empty() || session.reply().back() != '\n')) {
    Fail("a reply without a whole line", session.reply());
  }
}

void FuzzPop3Reply(int socket, const std::string& sent) {
  AttachedPop3 session(socket);
  const int result = session.GetReply();
  if (result != 2 && result != -1) Fail("status result", sent);
  if (result == 2 && session.replyLine().compare(0, 3, "+OK") != 0) Fail("+OK without +OK", session.replyLine());
  if (!session.reply().empty() && sent.find(session.reply()) == std::string::npos) {
    Fail("status line is not what was sent", session.reply());
  }
}

void FuzzList(int socket, const std::string& sent) {
  AttachedPop3 session(socket);
  const int count = session.RetrResults();
  const std::string& results = session.results();
  if (!IsPrefix(results, sent)) Fail("list is not what was sent", results);
  if (static_cast<size_t>(session.resultSize()) != results.size()) Fail("results size", results);
  if (count >= 0) {
    size_t lines = 0;
    for (const char c : results) lines += c == '\n';
    if (static_cast<size_t>(count) != lines) Fail("count is not the number of lines", results);
  }
}

void FuzzRetrieve(int socket, const std::string& sent) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return;
  AttachedPop3 session(socket);
  const int count = session.WriteToFile(file);
  std::string stored;
  std::rewind(file);
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) stored.append(chunk, got);
  std::fclose(file);
  if (!IsPrefix(stored, sent)) Fail("stored message is not what was sent", stored);
  if (count >= 0) {
    // The count covers the lines before the terminating line, which ends the file.
    const std::string_view tail = std::string_view(stored).substr(static_cast<size_t>(count));
    if (tail != ".\r\n" && tail != ".\n") Fail("stored message does not end in the dot line", stored);
    if (count > 0 && stored[static_cast<size_t>(count) - 1] != '\n') Fail("dot line not at a line start", stored);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;
  const std::string sent(reinterpret_cast<const char*>(data) + 1, size - 1);
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 0;
  // The whole answer fits the socket buffer, so it is written before the
  // reader starts, and the close makes every read after it end at once.
  size_t written = 0;
  while (written < sent.size()) {
    const ssize_t n = ::send(pair[1], sent.data() + written, sent.size() - written, MSG_NOSIGNAL);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  ::close(pair[1]);
  wrenmail::ClearLastMsg();
  switch (data[0] % 4) {  // each session owns pair[0] and closes it
    case 0: FuzzSmtpReply(pair[0], sent); break;
    case 1: FuzzPop3Reply(pair[0], sent); break;
    case 2: FuzzList(pair[0], sent); break;
    default: FuzzRetrieve(pair[0], sent); break;
  }
  return 0;
}
