#include "smtp/line_break.h"

#include "frame/messages.h"

namespace wrenmail {

bool RefuseLineBreak(std::string_view text, const char* shown) {
  if (!HasLineBreak(text)) return false;
  SetLastMsg(kGeneralTable, 4, shown);
  return true;
}

}  // namespace wrenmail
