// Caller texts that become part of a command line must not hold a line
// break: a CR or LF would end the command early and let the rest of the text
// reach the server as a command of the caller's choosing.
#pragma once

#include <string_view>

namespace wrenmail {

inline bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// Sets "E2004 Line break not allowed in: ..." with shown (the text itself, or
// a masked form of it) and returns true when text holds a line break.
bool RefuseLineBreak(std::string_view text, const char* shown);

}  // namespace wrenmail
