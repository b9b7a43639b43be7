#include "messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "library_state.h"
#include "trace.h"

namespace wrenmail {
namespace {

// Every message, for lookups by table and index.
constexpr const Message* kAllMessages[] = {
    &kE2000,
    &kS2001,
    &kS2002,
    &kS2003,
    &kE2004,
    &kE2005,
    &kE2006,
    &kI2007,
    &kE2013,
    &kE2014,
    &kE2100,
    &kE2101,
    &kE2102,
    &kE2103,
    &kE2104,
    &kI2105,
    &kE2106,
    &kE2107,
    &kE2108,
    &kE2109,
    &kE2110,
    &kE2111,
    &kE2112,
    &kE1200,
    &kE1201,
    &kE1202,
    &kE1203,
    &kE1220,
    &kE1221,
    &kE0300,
    &kE2301,
    &kW0302,
    &kE2303,
    &kI2304,
    &kE2305,
    &kE2306,
    &kE2307,
    &kE2308,
    &kE2400,
    &kE2401,
    &kE2402,
    &kE2403,
    &kE2404,
    &kE2405,
    &kE2406,
    &kE2407,
    &kE2408,
    &kI2409,
    &kE2410,
    &kE2411,
    &kE2412,
    &kE2413,
    &kE2414,
    &kE2500,
    &kE2501,
    &kE2502,
    &kE2503,
    &kE2504,
    &kE2505,
    &kE2506,
    &kE2507,
    &kE2508,
    &kE2509,
    &kE2510,
    &kE2511,
};

}  // namespace

const char* MessageFormat(int table, int index) {
  for (const Message* message : kAllMessages) {
    if (message->table == table && message->index == index) return message->format;
  }
  return nullptr;
}

void SetLastMsgFormatted(Message message, ...) {
  ThreadState& thread = ThisThread();
  if (thread.last_msg[0] != '\0') return;
  if (message.format == nullptr) {
    // A report through a slot that holds no message is our own fault; say so
    // rather than leave the caller with no words at all.
    std::snprintf(thread.last_msg, sizeof thread.last_msg, kS2001.format,
                  message.table * 100 + message.index);
  } else {
    va_list args;
    va_start(args, message);
    std::vsnprintf(thread.last_msg, sizeof thread.last_msg, message.format, args);
    va_end(args);
  }
  WriteTrace("Set LastMsg: %s\n", thread.last_msg);
}

// Each thread has its own last message: what a call said is read back by the
// thread that made it, whatever other threads do meanwhile.
void ClearLastMsg() { ThisThread().last_msg[0] = '\0'; }

bool HasLastMsg() { return ThisThread().last_msg[0] != '\0'; }

std::string_view LastMsg() { return ThisThread().last_msg; }

int CopyOut(std::string_view text, char* buffer, int size) {
  if (size < 1 || buffer == nullptr) return -1;
  const size_t room = static_cast<size_t>(size) - 1;
  const size_t copied = text.size() < room ? text.size() : room;
  std::memcpy(buffer, text.data(), copied);
  buffer[copied] = '\0';
  return static_cast<int>(text.size() - copied);
}

}  // namespace wrenmail
