// The Windows temporary folder (TMP, TEMP, USERPROFILE or the Windows folder,
// as GetTempPath finds it), without the separator it ends in unless it is a
// drive's root.
#include <windows.h>

#include <string>

#include "library_state.h"

namespace wrenmail {

std::string PlatformTempDir() {
  char buffer[MAX_PATH + 1] = "";
  const DWORD length = ::GetTempPathA(sizeof buffer, buffer);
  if (length == 0 || length > MAX_PATH) return {};
  std::string path(buffer, length);
  const bool drive_root = path.size() == 3 && path[1] == ':';
  if (!drive_root && path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  if (path.size() > static_cast<size_t>(kMaxTempDirLength)) return {};
  return path;
}

}  // namespace wrenmail
