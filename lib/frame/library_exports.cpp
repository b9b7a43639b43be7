// Exports that need no session: version, last message, trace switch.
#include <new>

#include "library_state.h"
#include "messages.h"
#include "trace.h"
#include "wrenmail.h"

using namespace wrenmail;

extern "C" {

int smtp_Version(void) { return kLibraryVersion; }

int smtp_LastMsg(char* buffer, int size) { return CopyOut(LastMsg(), buffer, size); }

// One function under two names: a POP3 caller reads the same last message.
int pop3_LastMsg(char* buffer, int size) __attribute__((alias("smtp_LastMsg")));

int smtp_EnableLog(const char* file_name, int trace_level) {
  return OpenTrace(TextOrEmpty(file_name), trace_level);
}

int smtp_DisableLog(void) { return CloseTrace(); }

}  // extern "C"
