// The session's message file: an anonymous file in the library's temporary
// directory, readable only by its owner and gone as soon as it is closed, so
// a retrieved message never outlives its session on disk.
#pragma once

#include <cstdio>

namespace wrenmail {

// Opened for reading and writing in binary mode; nullptr when none can be made.
std::FILE* CreateMessageFile();

}  // namespace wrenmail
