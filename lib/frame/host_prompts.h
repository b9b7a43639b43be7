// The library's own ways of asking the user something or telling of a
// failed load, when the host program installed no display: a terminal on
// POSIX, message boxes on Windows (host_prompts_*.cpp).
#pragma once

namespace wrenmail {

// Yes or no from the user; false when nobody can be asked.
bool AskUserYesNo(const char* caption, const char* text);

// Tells of a failure that stops the library from loading.
void ShowLoadFailure(const char* text);

}  // namespace wrenmail
