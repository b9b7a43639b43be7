// Placeholder entries until message composition exists: they never report
// success for work not done.
#include "frame/pending.h"
#include "wrenmail.h"

using namespace wrenmail;

extern "C" {
int smtp_MailBodyText(int, const char*) { return NoSessionYet(); }
int smtp_SendMail(int, const char*, const char*, const char*, const char*, const char*,
                  const char*, int) { return NoSessionYet(); }
int smtp_AddAttachFile(int, const char*, int, const char*, int) { return NoSessionYet(); }
}
