// The SMTP steps a caller drives one by one: data, queries, reset, quit, and
// the settings of a live session.
#include <climits>
#include <string>
#include <string_view>

#include "frame/messages.h"
#include "frame/socket_error.h"
#include "frame/trace.h"
#include "smtp/csmtp.h"
#include "smtp/line_break.h"
#include "smtp/mime_names.h"

namespace wrenmail {
namespace {

int StateNumber(SmtpState state) { return static_cast<int>(state); }

}  // namespace

int CSmtp::OpenData() {
  WriteTrace("CSmtp::OpenData. State = %d\n", StateNumber(m_state));
  if (!RequireState(SmtpState::kSenderAccepted)) return -1;
  if (Command("DATA\r\n") == 3) {
    EnterState(SmtpState::kData);
    return 0;
  }
  SetLastMsg(kE2101, LastReply());
  return -1;
}

// The text goes out with CR LF line ends only and with dots doubled at the
// start of every line, also where one call's text ends a line and the next
// call's text begins one (a CR at the end of one call and an LF at the start
// of the next are one line end). Doubling only a call's first character
// would let a "." line inside a text end the message and turn the rest into
// commands.
int CSmtp::SendLine(const char* text) {
  WriteTrace("CSmtp::SendLine. State = %d\n", StateNumber(m_state));
  if (!RequireState(SmtpState::kData)) return -1;
  const std::string_view given = TextOrEmpty(text);
  std::string wire;
  m_dataLines.Feed(given.data(), given.size(), wire);
  if (wire.size() > static_cast<size_t>(INT_MAX) ||
      SendRaw(wire.data(), static_cast<int>(wire.size())) != static_cast<int>(wire.size())) {
    SetLastMsg(kE2306, SocketErrorText());
    // The server is still reading message data and part of this text may be
    // in it: whatever came next on this connection, the end mark included,
    // would deliver a cut message. Only a new connection can start over.
    Disconnect();
    return -1;
  }
  return 0;
}

int CSmtp::CloseData() {
  WriteTrace("CSmtp::CloseData. State = %d\n", StateNumber(m_state));
  if (!RequireState(SmtpState::kData)) return -1;
  static constexpr char kEndOfData[] = "\r\n.\r\n";
  SendRaw(kEndOfData, 5);  // a failed send shows in the reply
  const int result = GetReply();
  EnterState(SmtpState::kReady);
  if (result == 2) return 0;
  SetLastMsg(kE2102, LastReply());
  // A reply of no class ("099", "25", an empty line) is no acceptance
  // either, and must not come back as the 0 of success.
  return result > 0 ? result : -1;
}

int CSmtp::Quit() {
  WriteTrace("CSmtp::Quit\n");
  if (!connected()) return 0;
  if (m_state == SmtpState::kData) {
    // Inside DATA the server would take QUIT for a line of the message and
    // wait for more; only closing the connection abandons the message.
    Disconnect();
    ClearMail();
    SetLastMsg(kE2115);
    return -1;
  }
  const int result = CommandOk("QUIT\r\n");
  if (result == 0) SetLastMsg(kI2105, m_reply);  // the goodbye is the news
  EnterState(SmtpState::kReady);
  Disconnect();
  return result;
}

int CSmtp::Noop() {
  WriteTrace("CSmtp::Noop\n");
  return CommandOk("NOOP\r\n");
}

int CSmtp::Verify(const char* address, char* buffer, int size) {
  address = TextOrEmpty(address);
  WriteTrace("CSmtp::Verify %s\n", address);
  if (RefuseLineBreak(address, address)) return -1;
  Command(std::string("VRFY ") + address + "\r\n");  // a refusal is only reported in the reply
  return CopyReply(buffer, size);
}

int CSmtp::Expand(const char* list, char* buffer, int size) {
  list = TextOrEmpty(list);
  WriteTrace("CSmtp::Expand %s\n", list);
  if (RefuseLineBreak(list, list)) return -1;
  CommandOk(std::string("EXPN ") + list + "\r\n");
  return CopyReply(buffer, size);
}

int CSmtp::Help(const char* topic, char* buffer, int size) {
  topic = TextOrEmpty(topic);
  WriteTrace("CSmtp::Help %s\n", topic);
  if (RefuseLineBreak(topic, topic)) return -1;
  CommandOk(std::string("HELP ") + topic + "\r\n");
  return CopyReply(buffer, size);
}

int CSmtp::Abort() {
  WriteTrace("CSmtp::Abort\n");
  if (m_state == SmtpState::kData) {
    // Inside DATA the server takes RSET for message text; only closing the
    // connection abandons the message there.
    Disconnect();
    SetLastMsg(kI2409);
    ClearMail();
    return -1;
  }
  const int result = CommandOk("RSET\r\n");
  EnterState(SmtpState::kReady);
  ClearMail();
  return result;
}

void CSmtp::ResetState() {
  WriteTrace("CSmtp::ResetState\n");
  if (m_state != SmtpState::kReady) Abort();
}

void CSmtp::ClearMail() {
  WriteTrace("Clear Mail\n");
  m_to.clear();
  m_cc.clear();
  m_bcc.clear();
  m_subject.clear();
  m_date.clear();
  ClearAttachedList();
}

void CSmtp::ClearAttachedList() {
  WriteTrace("Clear Attached List\n");
  m_attachList.clear();
}

// The character set and the encoding become parameters of header lines: a
// line break would let the caller's text add header lines of its own.
int CSmtp::SetCharSet(const char* charset) {
  static constexpr char kBlanks[] = " \t\n\v\f\r";
  const char* const given = TextOrEmpty(charset);
  const std::string_view text = given;
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) {
    m_charset = "us-ascii";
    return -1;
  }
  const std::string_view trimmed = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
  if (RefuseLineBreak(trimmed, given) || RefuseMimeName(IsCharsetName(trimmed), given)) return -1;
  m_charset = trimmed;
  return 0;
}

int CSmtp::SetProgressBar(int on) {
  m_showProgress = on != 0 ? 1 : 0;
  return 0;
}

int CSmtp::SetDefEncodeMethod(const char* encoding) {
  encoding = TextOrEmpty(encoding);
  if (RefuseLineBreak(encoding, encoding) || RefuseMimeName(IsKnownEncoding(encoding), encoding)) return -1;
  m_encoding = encoding;
  return 0;
}

// Both become header lines of the composed message: a line break would let
// the caller's text add header lines of its own.
int CSmtp::SetSubject(const char* subject) {
  subject = TextOrEmpty(subject);
  if (RefuseLineBreak(subject, subject)) return -1;
  m_subject = subject;
  return 0;
}

int CSmtp::SetDate(const char* date) {
  date = TextOrEmpty(date);
  if (RefuseLineBreak(date, date)) return -1;
  m_date = date;
  return 0;
}

}  // namespace wrenmail
