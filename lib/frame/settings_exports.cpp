// Library-wide defaults that new sessions copy when they are built. Each
// setter changes the master copy under its lock; threads take the change
// when their next call begins.
#include <sys/stat.h>

#include "frame.h"
#include "library_state.h"
#include "messages.h"
#include "trace.h"
#include "wrenmail.h"

using namespace wrenmail;

extern "C" {

int smtp_SetTimeZone(const char* zone) {
  return Guarded([&] {
    const std::string text = TextOrEmpty(zone);
    ChangeSetting(Setting::kTimeZone, [&](LibraryState& state) { state.time_zone = text; });
    return 0;
  });
}

int smtp_DefaultTimeOut(int seconds) {
  int previous = 0;
  ChangeSetting(Setting::kTimeout, [&](LibraryState& state) {
    previous = state.default_timeout;
    state.default_timeout = seconds;
  });
  return previous;
}

int wrenmail_DefaultProgressBar(int on) {
  int previous = 0;
  ChangeSetting(Setting::kProgress, [&](LibraryState& state) {
    previous = state.default_progress;
    state.default_progress = on;
  });
  return previous;
}

int wrenmail_SetTempDir(const char* path) {
  return Guarded([&] {
    ClearLastMsg();
    if (path == nullptr) {
      SetLastMsg(kE2005, "<NULL>");
      return -1;
    }
    struct stat info {};
    if (::stat(path, &info) != 0 || !S_ISDIR(info.st_mode)) {
      SetLastMsg(kE2006, path);
      return -1;
    }
    const std::string dir = path;
    ChangeSetting(Setting::kTempDir, [&](LibraryState& state) { state.temp_dir = dir; });
    SetLastMsg(kI2007, path);
    WriteTrace("CSmtp::SetTempDir: New TempDir = %s, rc = %d\n", path, 0);
    return 0;
  });
}

}  // extern "C"
