// The Date header line of a composed message (RFC 5322, 3.3): local time
// with English names, whatever locale the host program runs under, followed
// by the zone as a signed four-digit offset.
#pragma once

#include <ctime>
#include <string>

namespace wrenmail {

// The offset of local from UTC for two breakdowns of the same instant, as
// "%+.4d" of hours * 100 + minutes ("+0100", "-0330"). The two may lie on
// different calendar days, also in different years.
std::string ZoneText(const std::tm& utc, const std::tm& local);

// "Fri, 05 Jan 2001 09:05:07 " (one trailing blank) for a local breakdown.
std::string DateValue(const std::tm& local);

}  // namespace wrenmail
