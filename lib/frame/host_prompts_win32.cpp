// Modal message boxes on the calling thread, owned by no window (the library
// knows none of the host's), kept in front of the host's windows.
#include <windows.h>

#include "host_prompts.h"

namespace wrenmail {

bool AskUserYesNo(const char* caption, const char* text) {
  return ::MessageBoxA(nullptr, text, caption, MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL | MB_SETFOREGROUND) ==
         IDYES;
}

void ShowLoadFailure(const char* text) {
  ::MessageBoxA(nullptr, text, "wrenmail", MB_OK | MB_ICONSTOP | MB_TASKMODAL | MB_SETFOREGROUND);
}

}  // namespace wrenmail
