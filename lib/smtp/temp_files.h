// The session's temporary files, cut back where a part that could not be
// written whole began.
#pragma once

#include <cstdio>
#include <string>

namespace wrenmail {

// Cuts an open temporary file to its first length bytes and puts its
// position there; buffered bytes of a failed write are dropped, not written
// after the cut. False when that failed; file is nullptr afterwards when the
// stream itself was lost.
bool CutTempFile(std::FILE*& file, long length);

// Creates a new file in dir (the current directory when empty) whose name
// starts with prefix, exclusively (never an existing file or link), readable
// and writable only by us and not inherited by child processes. Returns its
// descriptor and sets *path, or -1. Per platform: temp_dir_*.cpp.
int CreateUniqueFile(const std::string& dir, const char* prefix, std::string* path);

}  // namespace wrenmail
