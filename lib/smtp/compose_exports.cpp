// The smtp_ exports that compose and send a whole message, and add files to
// it. smtp_AddAttachFile skips ClearReply: it talks to no server, and the
// previous exchange's reply stays what the caller reads afterwards.
#include "frame/frame.h"
#include "smtp/part_header.h"
#include "smtp/smtp_sessions.h"
#include "wrenmail.h"

using namespace wrenmail;

extern "C" {

int smtp_SendMail(int h, const char* to, const char* cc, const char* bcc, const char* subject, const char* body, const char* attachments, int /*reserved*/) { return RunSession(SmtpSessions(), h, kReplySteps, [&](CSmtp& s) { return s.SendMail(to, cc, bcc, subject, body, attachments); }); }
int smtp_MailBodyText(int h, const char* body) { return RunSession(SmtpSessions(), h, kReplySteps, [&](CSmtp& s) { return s.SendFinalMail(body); }); }
int smtp_AddAttachFile(int h, const char* path, int type_code, const char* subtype, int encode) { return RunSession(SmtpSessions(), h, kReportReply, [&](CSmtp& s) { const AttachType t = AttachTypeFor(type_code, subtype); return s.AddAttachFile(path, t.type, t.subtype.c_str(), encode); }); }

}  // extern "C"
