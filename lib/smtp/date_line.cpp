#include "smtp/date_line.h"

#include <cstdio>

namespace wrenmail {
namespace {

constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// -1, 0 or 1: the calendar day of local against that of UTC. Zones lie less
// than a day apart, so a different year can only be the neighbouring one.
int DayDifference(const std::tm& utc, const std::tm& local) {
  if (local.tm_year != utc.tm_year) return local.tm_year > utc.tm_year ? 1 : -1;
  if (local.tm_yday != utc.tm_yday) return local.tm_yday > utc.tm_yday ? 1 : -1;
  return 0;
}

template <std::size_t N>
const char* NameOf(const char* const (&names)[N], int index) {
  return index >= 0 && static_cast<std::size_t>(index) < N ? names[index] : "???";
}

}  // namespace

std::string ZoneText(const std::tm& utc, const std::tm& local) {
  const int minutes = DayDifference(utc, local) * 24 * 60 +
                      (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
  char text[16];
  std::snprintf(text, sizeof text, "%+.4d", minutes / 60 * 100 + minutes % 60);
  return text;
}

std::string DateValue(const std::tm& local) {
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d ", NameOf(kDayNames, local.tm_wday),
                local.tm_mday, NameOf(kMonthNames, local.tm_mon), local.tm_year + 1900, local.tm_hour,
                local.tm_min, local.tm_sec);
  return text;
}

}  // namespace wrenmail
