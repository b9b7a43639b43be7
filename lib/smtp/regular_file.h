// Files a caller names for reading into a message. Only a regular file has
// an end: a device such as /dev/zero never ends and a FIFO without a writer
// blocks the open itself.
#pragma once

#include <cstdio>
#include <string>

namespace wrenmail {

// Opens path for reading when it names a regular file. The open does not
// block and the check is made on the open descriptor, so nothing can swap
// another file in between. Otherwise nullptr, with "E2307 Error opening file
// <path>: <cause>" set ("not a regular file" for anything else).
std::FILE* OpenRegularFile(const std::string& path);

}  // namespace wrenmail
