#include "library_state.h"

#include <cstdlib>

namespace wrenmail {

LibraryState& State() {
  static LibraryState* state = [] {
    auto* fresh = new LibraryState();
    fresh->temp_dir = PlatformTempDir();
    return fresh;
  }();
  return *state;
}

std::string PlatformTempDir() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = (dir != nullptr && *dir != '\0') ? dir : "/tmp";
  if (path.size() > static_cast<size_t>(kMaxTempDirLength)) return {};
  return path;
}

}  // namespace wrenmail
