// The session's message file: an anonymous file in the library's temporary
// directory, readable only by its owner and gone as soon as it is closed, so
// a retrieved message never outlives its session on disk.
#pragma once

#include <cstdint>
#include <cstdio>

namespace wrenmail {

// Opened for reading and writing in binary mode; nullptr when none can be made.
std::FILE* CreateMessageFile();

// The most bytes a message file may hold, terminating line included: the
// reader addresses it with 32-bit offsets, so a bigger message would read as
// garbage. Tests lower it to see the refusal without sending gigabytes; a
// negative value restores the default.
int64_t MessageFileRoom();
void SetMessageFileRoom(int64_t bytes);

}  // namespace wrenmail
