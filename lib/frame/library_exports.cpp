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
  LibraryState& state = State();
  if (state.trace_file != nullptr) {
    std::fclose(state.trace_file);  // replaced without a "Trace off" record
    state.trace_file = nullptr;
  }
  state.trace_file = std::fopen(TextOrEmpty(file_name), "w");
  if (state.trace_file == nullptr) return -1;
  state.trace_level = trace_level;
  WriteTrace("Trace On: version(%ld), Build(10)\n", static_cast<long>(kLibraryVersion));
  return 0;
}

int smtp_DisableLog(void) { return CloseTrace(); }

}  // extern "C"
