/*
 * MailNow reads one process-wide clock pointer and falls back to system time when it is null. The
 * pointer has no locking. The breakdown helpers return an all-zero tm when conversion fails.
 */
#include "smtp/mail_clock.h"

namespace wrenmail {
namespace {

MailClock g_clock = nullptr;

}  // namespace

void SetMailClock(MailClock clock) { g_clock = clock; }

std::time_t MailNow() { return g_clock != nullptr ? g_clock() : std::time(nullptr); }

std::tm LocalBreakdown(std::time_t when) {
  std::tm broken{};
  // The reentrant form fills our own struct, and a failed call resets it to zeros.
  if (localtime_r(&when, &broken) == nullptr) broken = std::tm{};
  return broken;
}

std::tm UtcBreakdown(std::time_t when) {
  std::tm broken{};
  if (gmtime_r(&when, &broken) == nullptr) broken = std::tm{};
  return broken;
}

}  // namespace wrenmail
