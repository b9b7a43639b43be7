// Windows: a rename does not replace an existing file, MoveFileEx does, and
// files have no permission bits to carry over.
#include <windows.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "pop3/target_file.h"

namespace wrenmail::target_file {

void KeepPermissions(int, int) {}

bool Sync(std::FILE* file) { return _commit(_fileno(file)) == 0; }

std::string MoveOver(const std::string& from, const std::string& to) {
  if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
  char text[64];
  std::snprintf(text, sizeof text, "cannot replace the file (Windows error %lu)",
                static_cast<unsigned long>(::GetLastError()));
  return text;
}

}  // namespace wrenmail::target_file
