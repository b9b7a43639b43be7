/*
 * Keeps one process-wide limit on message file size, starting at the largest int32 value; any
 * negative setting restores it.
 */
#include "pop3/message_file.h"

#include <cstdint>
#include <limits>

namespace wrenmail {
namespace {

constexpr int64_t kDefaultRoom = std::numeric_limits<int32_t>::max();
int64_t g_room = kDefaultRoom;

}  // namespace

int64_t MessageFileRoom() { return g_room; }

void SetMessageFileRoom(int64_t bytes) { g_room = bytes < 0 ? kDefaultRoom : bytes; }

}  // namespace wrenmail
