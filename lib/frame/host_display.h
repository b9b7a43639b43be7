// What the host program installed to show the progress meter and to answer
// yes/no questions. The library never draws anything itself.
#pragma once

#include "wrenmail.h"

namespace wrenmail {

// The installed display, or nullptr.
const wrenmail_display* HostDisplay();

// Asks the host; with no question callback, asks the user the platform's
// way (AskUserYesNo).
bool AskYesNo(const char* caption, const char* text);

// Whether the host asks the running transfer to stop (its cancel callback).
bool HostWantsStop();

}  // namespace wrenmail
