// The envelope: MAIL FROM with the session's sender, RCPT TO for every
// address of a caller's recipient text, and the header lists of the accepted
// recipients.
#include "frame/messages.h"
#include "frame/trace.h"
#include "smtp/address_parser.h"
#include "smtp/csmtp.h"
#include "smtp/line_break.h"

namespace wrenmail {
namespace {

// Accepted recipients are joined so that a To or CC line folds onto
// indented continuation lines.
constexpr char kListSeparator[] = ",\r\n    ";

}  // namespace

int CSmtp::SetFromAddr(const char* sender) {
  sender = TextOrEmpty(sender);
  if (RefuseLineBreak(sender, sender)) return -1;
  m_sender = sender;
  return 0;
}

int CSmtp::MailFrom() {
  WriteTrace("CSmtp::MailFrom. State = %d\n", static_cast<int>(m_state));
  if (!RequireState(SmtpState::kReady)) return -1;
  if (CommandOk("MAIL FROM: " + m_sender + "\r\n") != 0) return -1;
  EnterState(SmtpState::kSenderAccepted);
  return 0;
}

int CSmtp::MailTo(const std::string& address, const std::string& header_form, RecipientKind kind) {
  WriteTrace("CSmtp::MailTo. State = %d\n", static_cast<int>(m_state));
  if (!RequireState(SmtpState::kSenderAccepted)) return -1;
  if (CommandOk("RCPT TO: " + address + "\r\n") != 0) return -1;
  std::string& list = kind == RecipientKind::kTo ? m_to : kind == RecipientKind::kCc ? m_cc : m_bcc;
  if (!list.empty()) list += kListSeparator;
  list += header_form;
  return 0;
}

int CSmtp::MailTos(const char* recipients, RecipientKind kind) {
  WriteTrace("CSmtp::MailTos. State = %d\n", static_cast<int>(m_state));
  if (!RequireState(SmtpState::kSenderAccepted)) return -1;
  const std::string text = TextOrEmpty(recipients);
  if (text.empty()) return 0;
  // A line break is refused before any address of the text is announced.
  if (HasLineBreak(text)) {
    SetLastMsg(kE2106, text.c_str());
    return -1;
  }
  AddressParser parser;
  parser.SetInput(text);
  while (!parser.AtEnd()) {
    if (parser.NextAddress() != 0) {
      SetLastMsg(kE2106, text.c_str());
      return -1;
    }
    if (MailTo(parser.address(), parser.headerForm(), kind) != 0) return -1;
  }
  return 0;
}

}  // namespace wrenmail
