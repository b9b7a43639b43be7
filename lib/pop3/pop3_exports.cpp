// The pop3_ mailbox exports: each runs the common frame around one session
// operation. Those that read a value back skip ClearReply and ReportReply.
#include <string>

#include "frame/frame.h"
#include "frame/messages.h"
#include "pop3/pop3_sessions.h"
#include "wrenmail.h"

using namespace wrenmail;

namespace {

template <class Operation>
int Run(int handle, unsigned steps, Operation&& op) {
  return RunSession(Pop3Sessions(), handle, steps, op);
}

std::string Numbered(const char* verb, int n) { return std::string(verb) + " " + std::to_string(n); }

// Message numbers start at 1: asking for less reports E1201, sends nothing
// and leaves the reply of the last command as it was, so the reply steps
// belong to the asking branch only.
int MailSize(CPop3& s, int n) {
  if (n <= 0) {
    SetLastMsg(kE1201);
    return -1;
  }
  s.ClearReply();
  const int result = s.Query(Numbered("LIST", n)) > 0 ? s.HowManyBytes() : -1;
  s.ReportReply();
  return result;
}

// No message is deleted for a number below 1, and nothing is sent for it.
int DeleteMail(CPop3& s, int n) {
  if (n >= 1) return s.Execute(Numbered("DELE", n));
  SetLastMsg(kE2112, n);
  return -1;
}

}  // namespace

extern "C" {

int pop3_NewHandle(void) { return Guarded([] { return NewPop3Handle(); }); }
int pop3_LoginMail(const char* host, const char* user, const char* password) { return Guarded([&] { return LoginPop3(host, user, password); }); }
int pop3_Quit(int h) { return QuitPop3(h); }

int pop3_Login(int h, const char* host, const char* user, const char* password) { return Run(h, kReplySteps, [&](CPop3& s) { return s.Login(host, user, password); }); }
int pop3_LoginPort(int h, const char* host, int port, const char* user, const char* password) { return Run(h, kReplySteps, [&](CPop3& s) { return s.LoginPort(host, port, user, password); }); }
int wrenmail_Pop3LoginSecure(int h, const char* host, int port, int security, const char* user,
                             const char* password, const char* mechanism) {
  return Run(h, kReplySteps, [&](CPop3& s) { return s.LoginSecure(host, port, security, user, password, mechanism); });
}
int pop3_MailStatus(int h) { return Run(h, kReplySteps, [](CPop3& s) { return s.Query("STAT"); }); }
int pop3_LastMailRead(int h) { return Run(h, kReplySteps, [](CPop3& s) { return s.Query("LAST"); }); }
int pop3_ListMails(int h) { return Run(h, kReplySteps, [](CPop3& s) { return s.ListMails(); }); }
int pop3_GetMailSize(int h, int n) { return Run(h, kNoReplySteps, [&](CPop3& s) { return MailSize(s, n); }); }
int pop3_DeleteMail(int h, int n) { return Run(h, kReplySteps, [&](CPop3& s) { return DeleteMail(s, n); }); }
int pop3_ResetMail(int h) { return Run(h, kReplySteps, [](CPop3& s) { return s.Execute("RSET"); }); }
int pop3_Noop(int h) { return Run(h, kReplySteps, [](CPop3& s) { return s.Execute("NOOP"); }); }
int pop3_RetrieveMail(int h, int n) { return Run(h, kReplySteps, [&](CPop3& s) { return s.RetrMail(n); }); }
int pop3_QuickScanMail(int h, int n) { return Run(h, kReplySteps, [&](CPop3& s) { return s.MailTop(n); }); }
int pop3_RetrieveIntoFile(int h, int n, const char* path, int overwrite) { return Run(h, kReplySteps, [&](CPop3& s) { return s.RetrIntoFile(n, path, overwrite); }); }
int wrenmail_RetrieveIntoEml(int h, int n, const char* path, int overwrite) {
  return Run(h, kReplySteps, [&](CPop3& s) { return s.RetrIntoFile(n, path, overwrite, RetrievedForm::kPlainMessage); });
}

// Reading back what the session holds: steps 1 to 3 only.
int pop3_ResultsSize(int h) { return Run(h, kNoReplySteps, [](CPop3& s) { return s.resultSize(); }); }
int pop3_GetResults(int h, char* buffer, int size) { return Run(h, kNoReplySteps, [&](CPop3& s) { return CopyOut(s.results(), buffer, size); }); }
int pop3_GetReply(int h, char* buffer, int size) { return Run(h, kNoReplySteps, [&](CPop3& s) { return CopyOut(s.reply(), buffer, size); }); }
int pop3_SetTimeOut(int h, int seconds) { return Run(h, kNoReplySteps, [&](CPop3& s) { return s.SetTimeOut(seconds); }); }
int pop3_SetProgressBar(int h, int on) { return Run(h, kNoReplySteps, [&](CPop3& s) { return s.SetProgressBar(on); }); }

}  // extern "C"
