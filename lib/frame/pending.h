// Exports whose session work is not built yet answer as the frame does for a
// family with no sessions: they never report success for work not done.
#pragma once

#include "messages.h"

namespace wrenmail {

inline int NoSessionYet() {
  ClearLastMsg();
  SetLastMsg(kE2000);
  return -1;
}

inline int NoLoginYet() {
  ClearLastMsg();
  SetLastMsg(kE2104);
  return -1;
}

}  // namespace wrenmail
