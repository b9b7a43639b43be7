// Opening a file that a path names, where the path may lead somewhere the
// caller did not mean: a FIFO or a device would block the caller's thread
// forever (or stream without end), and a symbolic link put where the library
// writes would carry the write out of its folder. Only regular files are
// opened; a link at the last component is followed for reading only, since a
// link leads nowhere a reader may not already read.
#pragma once

#include <string>

namespace wrenmail {

// The results of OpenRegularFile below zero.
inline constexpr int kOpenFailed = -1;   // the file layer refused (missing, no access...)
inline constexpr int kOpenRefused = -2;  // not a regular file, or a link we do not follow

// Opens path with the open(2) flags given (O_RDONLY, O_WRONLY or O_RDWR,
// with O_CREAT, O_TRUNC, O_EXCL or O_APPEND as wanted) and mode for a new
// file. A write open (anything but O_RDONLY, or O_CREAT/O_TRUNC) never
// follows a symbolic link at the last component. The descriptor is blocking
// and close-on-exec. Returns it, or kOpenFailed / kOpenRefused with a short
// reason in *why ("not a regular file", "is a symbolic link", or the
// system's text for the error).
int OpenRegularFile(const char* path, int flags, int mode, std::string* why);

}  // namespace wrenmail
