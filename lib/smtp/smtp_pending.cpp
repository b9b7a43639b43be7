// Placeholder entries until SMTP sessions exist.
#include "frame/pending.h"
#include "smtp/smtp_sessions.h"
#include "wrenmail.h"

using namespace wrenmail;

namespace wrenmail {
void DestroySmtpSessions() {}
}  // namespace wrenmail

extern "C" {
int smtp_LoginMail(const char*, const char*, const char*, const char*) { return NoLoginYet(); }
int smtp_LoginMailPort(const char*, int, const char*, const char*, const char*) { return NoLoginYet(); }
int smtp_SetFromAddr(int, const char*) { return NoSessionYet(); }
int smtp_InitMail(int) { return NoSessionYet(); }
int smtp_To(int, const char*) { return NoSessionYet(); }
int smtp_Cc(int, const char*) { return NoSessionYet(); }
int smtp_Bcc(int, const char*) { return NoSessionYet(); }
int smtp_Subject(int, const char*) { return NoSessionYet(); }
int smtp_Date(int, const char*) { return NoSessionYet(); }
int smtp_OpenData(int) { return NoSessionYet(); }
int smtp_WriteData(int, const char*) { return NoSessionYet(); }
int smtp_WriteRawData(int, const char*) { return NoSessionYet(); }
int smtp_CloseData(int) { return NoSessionYet(); }
int smtp_MailBodyText(int, const char*) { return NoSessionYet(); }
int smtp_Noop(int) { return NoSessionYet(); }
int smtp_Abort(int) { return NoSessionYet(); }
int smtp_Verify(int, const char*, char*, int) { return NoSessionYet(); }
int smtp_Expand(int, const char*, char*, int) { return NoSessionYet(); }
int smtp_Help(int, const char*, char*, int) { return NoSessionYet(); }
int smtp_GetReply(int, char*, int) { return NoSessionYet(); }
int smtp_ReplyCode(int) { return NoSessionYet(); }
int smtp_Quit(int) { return NoSessionYet(); }
int smtp_SendMail(int, const char*, const char*, const char*, const char*, const char*,
                  const char*, int) { return NoSessionYet(); }
int smtp_AddAttachFile(int, const char*, int, const char*, int) { return NoSessionYet(); }
int smtp_SetTimeOut(int, int) { return NoSessionYet(); }
int smtp_SetCharSet(int, const char*) { return NoSessionYet(); }
int smtp_SetProgressBar(int, int) { return NoSessionYet(); }
int smtp_SetDefEncodeMethod(int, const char*) { return NoSessionYet(); }
}
