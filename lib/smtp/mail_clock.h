// The clock that composition reads for the Date line. Tests put a fixed instant in its place so the composed bytes are
// known in advance.
#pragma once

#include <ctime>

namespace wrenmail {

using MailClock = std::time_t (*)();

// Replaces the clock; nullptr goes back to the system clock.
void SetMailClock(MailClock clock);

// The current time by the installed clock.
std::time_t MailNow();

// Broken-down local and UTC forms of an instant (all fields zero when the
// platform cannot represent it).
std::tm LocalBreakdown(std::time_t when);
std::tm UtcBreakdown(std::time_t when);

}  // namespace wrenmail
