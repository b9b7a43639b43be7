// Placeholder entries until stored messages can be read.
#include "frame/pending.h"
#include "wrenmail.h"

using namespace wrenmail;

extern "C" {
// Each entry from here to pop3_SaveAttachedTo uses the C calling convention, ignores every
// argument and returns whatever NoSessionYet() gives, so its result never depends on the handle,
// part number, field name or path a caller passes.
int pop3_OpenMailFile(int, const char*) { return NoSessionYet(); }
int pop3_QuickScanFile(int, const char*) { return NoSessionYet(); }
// The getters that take a buffer and size neither write nor empty it, since those parameters are
// unnamed and never read, so a caller's buffer keeps whatever it held before.
int pop3_GetMailHeader(int, char*, int, int) { return NoSessionYet(); }
int pop3_GetMailFrom(int, char*, int, int) { return NoSessionYet(); }
int pop3_GetMailTo(int, char*, int, int) { return NoSessionYet(); }
int pop3_GetMailCc(int, char*, int, int) { return NoSessionYet(); }
int pop3_GetMailSubject(int, char*, int, int) { return NoSessionYet(); }
int pop3_GetMailDate(int, char*, int, int) { return NoSessionYet(); }
int pop3_GetAttachCount(int) { return NoSessionYet(); }
int pop3_GetMultipartCount(int, int) { return NoSessionYet(); }
int pop3_GetAttachedType(int, int, char*, int, int) { return NoSessionYet(); }
int pop3_GetAttachedName(int, int, char*, int, int) { return NoSessionYet(); }
int pop3_GetDispositionType(int, int, char*, int, int) { return NoSessionYet(); }
int pop3_GetDispositionFname(int, int, char*, int, int) { return NoSessionYet(); }
int pop3_GetPartHeaders(int, int, char*, int, int) { return NoSessionYet(); }
int pop3_GetHeaderField(int, int, const char*, char*, int, int) { return NoSessionYet(); }
int pop3_GetHeaderType(int, int, const char*, char*, int, int) { return NoSessionYet(); }
int pop3_GetParmValue(int, int, const char*, const char*, char*, int, int) { return NoSessionYet(); }
// Opening a part records nothing here, so the read calls that follow take the same path as when
// nothing was opened.
int pop3_OpenAttached(int, int) { return NoSessionYet(); }
int pop3_ReadAttached(int, char*, int) { return NoSessionYet(); }
int pop3_ReadAttachedRaw(int, char*, int) { return NoSessionYet(); }
int pop3_OpenReadBodyText(int) { return NoSessionYet(); }
int pop3_ReadBodyText(int, char*, int) { return NoSessionYet(); }
// The path and overwrite flag go unread, so this entry creates or replaces no file itself.
int pop3_SaveAttachedTo(int, int, const char*, int) { return NoSessionYet(); }
}
