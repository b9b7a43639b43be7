/*
 * Finds the temporary folder: TMPDIR when it is set and non-empty, else /tmp; empty when longer
 * than kMaxTempDirLength.
 */
#include <cstdlib>
#include <string>

#include "library_state.h"

namespace wrenmail {

std::string PlatformTempDir() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = (dir != nullptr && *dir != '\0') ? dir : "/tmp";
  if (path.size() > static_cast<size_t>(kMaxTempDirLength)) return {};
  return path;
}

}  // namespace wrenmail
