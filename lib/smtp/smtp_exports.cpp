// The smtp_ exports of a session: each runs the common frame around one
// session operation. Those that read a value back skip ClearReply and
// ReportReply, so the reply of the previous operation is still there.
#include "frame/frame.h"
#include "smtp/smtp_sessions.h"
#include "wrenmail.h"

using namespace wrenmail;

namespace {

// The lambda receives the CSmtp found for handle. steps picks which parts of the common frame run
// around it: kReplySteps for commands, kNoReplySteps for reads and settings.
template <class Operation>
int Run(int handle, unsigned steps, Operation&& op) {
  return RunSession(SmtpSessions(), handle, steps, op);
}

}  // namespace

extern "C" {

int smtp_LoginMail(const char* host, const char* full_name, const char* user, const char* domain) {
  // A null port makes LoginSmtp call Connect(host), the form without a port.
  return Guarded([&] { return LoginSmtp(host, nullptr, full_name, user, domain); });
}

int smtp_LoginMailPort(const char* host, int port, const char* full_name, const char* user,
                       const char* domain) {
  // The port is passed by address so that LoginSmtp can tell this form from the one without a
  // port.
  return Guarded([&] { return LoginSmtp(host, &port, full_name, user, domain); });
}

// Quit goes straight to QuitSmtp, outside both Guarded and Run, since it ends the session that Run
// would look up.
int smtp_Quit(int handle) { return QuitSmtp(handle); }

// security must be 0, 1 or 2; a port of 0 picks 25, 587 or 465 for that mode in ConnectSecure.
int wrenmail_SmtpLoginSecure(const char* host, int port, int security, const char* full_name,
                             const char* user, const char* domain, const char* auth_user,
                             const char* auth_secret, const char* mechanism) {
  return Guarded([&] {
    return LoginSmtpSecure(host, port, security, full_name, user, domain, auth_user, auth_secret,
                           mechanism);
  });
}

int smtp_SetFromAddr(int h, const char* sender) { return Run(h, kReplySteps, [&](CSmtp& s) { return s.SetFromAddr(sender); }); }
// InitMail is MailFrom: it sends MAIL FROM for the sender set before.
int smtp_InitMail(int h) { return Run(h, kReplySteps, [](CSmtp& s) { return s.MailFrom(); }); }
int smtp_To(int h, const char* to) { return Run(h, kReplySteps, [&](CSmtp& s) { return s.MailTos(to, RecipientKind::kTo); }); }
int smtp_Cc(int h, const char* cc) { return Run(h, kReplySteps, [&](CSmtp& s) { return s.MailTos(cc, RecipientKind::kCc); }); }
int smtp_Bcc(int h, const char* bcc) { return Run(h, kReplySteps, [&](CSmtp& s) { return s.MailTos(bcc, RecipientKind::kBcc); }); }
int smtp_Subject(int h, const char* subject) { return Run(h, kReplySteps, [&](CSmtp& s) { return s.SetSubject(subject); }); }
int smtp_Date(int h, const char* date) { return Run(h, kReplySteps, [&](CSmtp& s) { return s.SetDate(date); }); }
int smtp_OpenData(int h) { return Run(h, kReplySteps, [](CSmtp& s) { return s.OpenData(); }); }
int smtp_WriteData(int h, const char* text) { return Run(h, kReplySteps, [&](CSmtp& s) { return s.SendLine(text); }); }
// Sends the text, then a second SendLine with CR LF; if the first fails, the second is never sent
// and -1 comes back.
int smtp_WriteRawData(int h, const char* text) { return Run(h, kReplySteps, [&](CSmtp& s) { return s.SendLine(text) == 0 ? s.SendLine("\r\n") : -1; }); }
// On a refusal CloseData returns the reply class when it is positive, so callers cannot rely on -1
// alone.
int smtp_CloseData(int h) { return Run(h, kReplySteps, [](CSmtp& s) { return s.CloseData(); }); }
int smtp_Noop(int h) { return Run(h, kReplySteps, [](CSmtp& s) { return s.Noop(); }); }
int smtp_Abort(int h) { return Run(h, kReplySteps, [](CSmtp& s) { return s.Abort(); }); }
// Verify copies the reply into buffer even when the server refuses the address.
int smtp_Verify(int h, const char* address, char* buffer, int size) { return Run(h, kReplySteps, [&](CSmtp& s) { return s.Verify(address, buffer, size); }); }
int smtp_Expand(int h, const char* list, char* buffer, int size) { return Run(h, kReplySteps, [&](CSmtp& s) { return s.Expand(list, buffer, size); }); }
int smtp_Help(int h, const char* topic, char* buffer, int size) { return Run(h, kReplySteps, [&](CSmtp& s) { return s.Help(topic, buffer, size); }); }
// The reply copied here is the previous operation's, since kNoReplySteps leaves it in place.
int smtp_GetReply(int h, char* buffer, int size) { return Run(h, kNoReplySteps, [&](CSmtp& s) { return CopyOut(s.reply(), buffer, size); }); }
int smtp_ReplyCode(int h) { return Run(h, kNoReplySteps, [](CSmtp& s) { return s.code(); }); }

// Settings of one session: steps 1 to 3 only.
int smtp_SetTimeOut(int h, int seconds) { return Run(h, kNoReplySteps, [&](CSmtp& s) { return s.SetTimeOut(seconds); }); }
// Blank or empty text sets "us-ascii" and still returns -1.
int smtp_SetCharSet(int h, const char* charset) { return Run(h, kNoReplySteps, [&](CSmtp& s) { return s.SetCharSet(charset); }); }
// Any nonzero on is stored as 1.
int smtp_SetProgressBar(int h, int on) { return Run(h, kNoReplySteps, [&](CSmtp& s) { return s.SetProgressBar(on); }); }
int smtp_SetDefEncodeMethod(int h, const char* encoding) { return Run(h, kNoReplySteps, [&](CSmtp& s) { return s.SetDefEncodeMethod(encoding); }); }

}  // extern "C"
