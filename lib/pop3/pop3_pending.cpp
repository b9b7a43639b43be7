// Placeholder entries until POP3 sessions exist.
#include "frame/pending.h"
#include "pop3/pop3_sessions.h"
#include "wrenmail.h"

using namespace wrenmail;

namespace wrenmail {
// Nothing is held here, so unload has nothing to release.
void DestroyPop3Sessions() {}
}  // namespace wrenmail

extern "C" {
// The two entries that would make a session answer through NoLoginYet; every entry that takes a
// handle answers through NoSessionYet, whatever the handle.
int pop3_NewHandle(void) { return NoLoginYet(); }
int pop3_LoginMail(const char*, const char*, const char*) { return NoLoginYet(); }
// The arguments are unnamed and never read, so no pointer passed to these entries is dereferenced.
int pop3_Login(int, const char*, const char*, const char*) { return NoSessionYet(); }
int pop3_LoginPort(int, const char*, int, const char*, const char*) { return NoSessionYet(); }
int pop3_Quit(int) { return NoSessionYet(); }
int pop3_MailStatus(int) { return NoSessionYet(); }
int pop3_ListMails(int) { return NoSessionYet(); }
int pop3_GetMailSize(int, int) { return NoSessionYet(); }
int pop3_ResultsSize(int) { return NoSessionYet(); }
int pop3_GetResults(int, char*, int) { return NoSessionYet(); }
int pop3_GetReply(int, char*, int) { return NoSessionYet(); }
int pop3_RetrieveMail(int, int) { return NoSessionYet(); }
int pop3_QuickScanMail(int, int) { return NoSessionYet(); }
int pop3_RetrieveIntoFile(int, int, const char*, int) { return NoSessionYet(); }
int pop3_DeleteMail(int, int) { return NoSessionYet(); }
int pop3_LastMailRead(int) { return NoSessionYet(); }
int pop3_ResetMail(int) { return NoSessionYet(); }
int pop3_Noop(int) { return NoSessionYet(); }
// Settings such as the timeout or the progress display are not kept either; the value passed is
// dropped.
int pop3_SetTimeOut(int, int) { return NoSessionYet(); }
int pop3_SetProgressBar(int, int) { return NoSessionYet(); }
}
