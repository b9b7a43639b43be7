// Fuzzes the recipient text of smtp_To/Cc/Bcc: MailTos on a session that has
// its sender accepted, talking to a sink that takes every RCPT TO. The sink
// is the other end of a socket pair; the session's own GetReply is replaced
// by one that reads what was sent, checks that it is exactly one well-formed
// RCPT line, and answers 250 (or 550 for the recipient the input chose), so
// the real command path runs without a second thread.
//
// Input: byte 0 picks the list (To, Cc, Bcc) and the recipient the server
// refuses (none when it is beyond the count); the rest is the recipient text.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "frame/messages.h"
#include "smtp/csmtp.h"

namespace {

using wrenmail::CSmtp;
using wrenmail::RecipientKind;
using wrenmail::SmtpState;

[[noreturn]] void Fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz_recipients: %s: [%.*s]\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

class SinkSession : public CSmtp {
 public:
  SinkSession(int socket, int sink, int refuse_at) : CSmtp("Ann", "ann", "example.test"), sink_(sink), refuse_at_(refuse_at) {
    AttachConnectionForTest(socket, SmtpState::kSenderAccepted, 1);
  }

  int GetReply() override {
    std::string sent;
    char chunk[4096];
    for (;;) {
      const ssize_t got = ::recv(sink_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (got <= 0) break;
      sent.append(chunk, static_cast<size_t>(got));
    }
    CheckCommand(sent);
    ++commands_;
    const bool refuse = commands_ == refuse_at_;
    const std::string line = refuse ? "550 no such user\r\n" : "250 ok\r\n";
    m_reply += line;
    m_code = refuse ? 550 : 250;
    return m_code / 100;
  }

  int commands() const { return commands_; }

 private:
  // One line, "RCPT TO: " and an address in angle brackets, nothing more.
  static void CheckCommand(const std::string& sent) {
    constexpr std::string_view kVerb = "RCPT TO: <";
    if (sent.compare(0, kVerb.size(), kVerb) != 0) Fail("command does not start RCPT TO: <", sent);
    if (sent.size() < kVerb.size() + 2 || sent.compare(sent.size() - 2, 2, "\r\n") != 0) {
      Fail("command does not end in CR LF", sent);
    }
    const std::string_view body(sent.data(), sent.size() - 2);
    if (body.find_first_of("\r\n") != std::string_view::npos) Fail("line break inside a command", sent);
    if (body.find('\0') != std::string_view::npos) Fail("NUL inside a command", sent);
  }

  int sink_;
  int refuse_at_;
  int commands_ = 0;
};

size_t ListEntries(const std::string& list) {
  if (list.empty()) return 0;
  size_t entries = 1;
  for (size_t at = list.find(",\r\n    "); at != std::string::npos; at = list.find(",\r\n    ", at + 1)) {
    ++entries;
  }
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const RecipientKind kind = static_cast<RecipientKind>(data[0] % 3);
  const int refuse_at = data[0] / 3;  // 0 never matches: every recipient is taken
  // The caller's text is a C string: it ends at the first NUL.
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string recipients(text.c_str());

  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 0;
  wrenmail::ClearLastMsg();
  int result;
  int commands;
  std::string list;
  {
    SinkSession session(pair[0], pair[1], refuse_at);  // owns pair[0]
    result = session.MailTos(recipients.c_str(), kind);
    commands = session.commands();
    list = kind == RecipientKind::kTo ? session.to() : kind == RecipientKind::kCc ? session.cc() : session.bcc();
    if (session.state() != SmtpState::kSenderAccepted) Fail("state changed", recipients);
  }
  ::close(pair[1]);

  const std::string_view message = wrenmail::LastMsg();
  const bool has_break = recipients.find_first_of("\r\n") != std::string::npos;
  if (recipients.empty() && (result != 0 || commands != 0)) Fail("empty text sent something", recipients);
  if (has_break && commands != 0) Fail("a text with a line break was announced", recipients);
  if (result == 0) {
    if (!message.empty()) Fail("success with a message", message);
    if (ListEntries(list) != static_cast<size_t>(commands)) Fail("list does not match the commands", list);
  } else {
    if (result != -1) Fail("result neither 0 nor -1", recipients);
    const bool refused = refuse_at != 0 && commands == refuse_at;
    const std::string_view expected = refused ? "E2100 " : "E2106 ";
    if (message.compare(0, expected.size(), expected) != 0) Fail("unexpected message", message);
    // Everything the server took before the failure is listed.
    if (ListEntries(list) != static_cast<size_t>(refused ? commands - 1 : commands)) {
      Fail("list does not match the accepted commands", list);
    }
  }
  return 0;
}
