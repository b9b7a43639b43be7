// The pop3_ reading exports: each runs the common frame around one reader
// operation of the session. None talks to the server, so no reply steps.
#include "frame/frame.h"
#include "pop3/pop3_sessions.h"
#include "reader/part_names.h"
#include "wrenmail.h"

using namespace wrenmail;

namespace {

// Runs op on the session the handle names inside the common frame with kNoReplySteps, the steps 1
// to 3 that the value-reading pop3_ exports also use, since none of these operations sends a
// command.
template <class Operation>
int Read(int handle, Operation&& op) {
  // Pop3Sessions is the list NewPop3Handle and LoginPop3 add to, so a handle from either reaches
  // the reader operations here.
  return RunSession(Pop3Sessions(), handle, kNoReplySteps, op);
}

// Callers count parts from 1; anything below names no part (and part - 1
// must not overflow for the smallest int).
int Entry(int part) { return part >= 1 ? part - 1 : -1; }

}  // namespace

extern "C" {
// The path is handed to the session method as given, a null pointer included.
int pop3_OpenMailFile(int h, const char* path) { return Read(h, [&](CPop3& s) { return s.OpenMailFile(path); }); }
int pop3_QuickScanFile(int h, const char* path) { return Read(h, [&](CPop3& s) { return s.QuickScanFile(path); }); }
// Each text getter passes the caller's buffer, its size and a start offset straight through and
// returns the session method's result; the export adds only the handle lookup and the frame.
int pop3_GetMailHeader(int h, char* buffer, int size, int start) { return Read(h, [&](CPop3& s) { return s.GetMailHeader(buffer, size, start); }); }
int pop3_GetMailFrom(int h, char* buffer, int size, int start) { return Read(h, [&](CPop3& s) { return s.GetMailFrom(buffer, size, start); }); }
int pop3_GetMailTo(int h, char* buffer, int size, int start) { return Read(h, [&](CPop3& s) { return s.GetMailTo(buffer, size, start); }); }
int pop3_GetMailCc(int h, char* buffer, int size, int start) { return Read(h, [&](CPop3& s) { return s.GetMailCc(buffer, size, start); }); }
int pop3_GetMailSubject(int h, char* buffer, int size, int start) { return Read(h, [&](CPop3& s) { return s.GetMailSubject(buffer, size, start); }); }
int pop3_GetMailDate(int h, char* buffer, int size, int start) { return Read(h, [&](CPop3& s) { return s.GetMailDate(buffer, size, start); }); }
int pop3_GetAttachCount(int h) { return Read(h, [&](CPop3& s) { return s.AttachCount(); }); }
// Part numbers from here on go through Entry: part 1 becomes index 0, part 3 becomes 2, and 0 or
// any negative number becomes -1.
int pop3_GetMultipartCount(int h, int part) { return Read(h, [&](CPop3& s) { return s.GetMultipartCount(Entry(part)); }); }
int pop3_GetAttachedType(int h, int part, char* buffer, int size, int start) { return Read(h, [&](CPop3& s) { return s.GetAttachedType(Entry(part), buffer, size, start); }); }
int pop3_GetAttachedName(int h, int part, char* buffer, int size, int start) { return Read(h, [&](CPop3& s) { return s.GetAttachedName(Entry(part), buffer, size, start); }); }
int pop3_GetDispositionType(int h, int part, char* buffer, int size, int start) { return Read(h, [&](CPop3& s) { return s.GetDispositionType(Entry(part), buffer, size, start); }); }
int pop3_GetDispositionFname(int h, int part, char* buffer, int size, int start) { return Read(h, [&](CPop3& s) { return s.GetDispositionFilename(Entry(part), buffer, size, start); }); }
int pop3_GetPartHeaders(int h, int part, char* buffer, int size, int start) { return Read(h, [&](CPop3& s) { return s.GetEntityHeaders(Entry(part), buffer, size, start); }); }
// The field and parameter names pass through unchanged; only the part number is converted.
int pop3_GetHeaderField(int h, int part, const char* field, char* buffer, int size, int start) { return Read(h, [&](CPop3& s) { return s.GetEntityField(Entry(part), field, buffer, size, start); }); }
int pop3_GetHeaderType(int h, int part, const char* field, char* buffer, int size, int start) { return Read(h, [&](CPop3& s) { return s.GetEntityType(Entry(part), field, buffer, size, start); }); }
int pop3_GetParmValue(int h, int part, const char* field, const char* param, char* buffer, int size, int start) { return Read(h, [&](CPop3& s) { return s.GetEntityParameters(Entry(part), field, param, buffer, size, start); }); }
int pop3_OpenAttached(int h, int part) { return Read(h, [&](CPop3& s) { return s.OpenAttached(Entry(part)); }); }
// pop3_ReadAttached and pop3_ReadBodyText make the same ReadAttached call, while the raw variant
// calls ReadFile on the same session.
int pop3_ReadAttached(int h, char* buffer, int size) { return Read(h, [&](CPop3& s) { return s.ReadAttached(buffer, size); }); }
int pop3_ReadAttachedRaw(int h, char* buffer, int size) { return Read(h, [&](CPop3& s) { return s.ReadFile(buffer, size); }); }
int pop3_OpenReadBodyText(int h) { return Read(h, [&](CPop3& s) { return s.OpenMailBody(); }); }
int pop3_ReadBodyText(int h, char* buffer, int size) { return Read(h, [&](CPop3& s) { return s.ReadAttached(buffer, size); }); }
// Unlike the other name getters this takes no start offset and calls the free function
// CopyAttachedNameUtf8 with the session and the converted part number.
int wrenmail_GetAttachedNameUtf8(int h, int part, char* buffer, int size) { return Read(h, [&](CPop3& s) { return CopyAttachedNameUtf8(s, Entry(part), buffer, size); }); }
// overwrite reaches SaveAttached as the caller's int, unchanged.
int pop3_SaveAttachedTo(int h, int part, const char* path, int overwrite) { return Read(h, [&](CPop3& s) { return s.SaveAttached(Entry(part), path, overwrite); }); }
}
