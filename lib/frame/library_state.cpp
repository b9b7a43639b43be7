#include "library_state.h"

#include <cstdlib>

namespace wrenmail {

namespace {

// A plain pointer, not a static object: the unload hook still needs the state
// after the C++ runtime may have destroyed other globals, and releases it
// itself, so a library that is loaded and unloaded again leaves nothing behind.
LibraryState* g_state = nullptr;

}  // namespace

LibraryState& State() {
  if (g_state == nullptr) {
    g_state = new LibraryState();
    g_state->temp_dir = PlatformTempDir();
  }
  return *g_state;
}

void ReleaseState() {
  delete g_state;
  g_state = nullptr;
}

std::string PlatformTempDir() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = (dir != nullptr && *dir != '\0') ? dir : "/tmp";
  if (path.size() > static_cast<size_t>(kMaxTempDirLength)) return {};
  return path;
}

}  // namespace wrenmail
