/*
 * Records E2004 with the shown form when a text holds a CR or LF.
 */
#include "smtp/line_break.h"

#include "frame/messages.h"

namespace wrenmail {

bool RefuseLineBreak(std::string_view text, const char* shown) {
  if (!HasLineBreak(text)) return false;
  SetLastMsg(kE2004, shown);
  return true;
}

}  // namespace wrenmail
