// The library-wide settings and what each thread keeps for itself.
//
// The settings live in one master record that only the setters change, under
// a lock. Every thread reads its own copy (State()), which catches up with the
// master when an operation begins and then holds still until it returns: a
// session works with what was in force when its call began, and no reader
// ever sees a string half-assigned by another thread. Sessions copy the
// defaults when they are built, so changing a default never reaches into a
// session that already exists.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "wrenmail.h"

namespace wrenmail {

inline constexpr int kLibraryVersion = 234;
inline constexpr int kLastMsgSize = 512;
inline constexpr int kSocketErrorTextSize = 100;
inline constexpr int kMaxTempDirLength = 512;

struct LibraryState {
  int default_timeout = 60;
  int default_progress = 0;
  std::string time_zone;
  std::string temp_dir;
  // PEM file of the certificates TLS trusts; empty: the system's store.
  std::string ca_file;
  // What the host installed with wrenmail_SetDisplay and wrenmail_SetDisplayCancel.
  wrenmail_display display{};
  bool display_installed = false;
  int (*display_cancelled)(void* context) = nullptr;
};

// The settings one at a time, so a thread's copy takes over only what a
// setter changed: whatever else the thread set in its own copy stays.
enum class Setting { kTimeout, kProgress, kTimeZone, kTempDir, kCaFile, kDisplay, kCount };

// What belongs to one thread: its copy of the settings and the words of its
// own last call.
struct ThreadState {
  LibraryState settings;
  uint64_t seen[static_cast<int>(Setting::kCount)] = {};  // master stamps copied so far
  uint64_t seen_generation = 0;
  int operation_depth = 0;  // > 0 while a call of this thread runs in the frame
  int ordinal = 0;          // 1 for the first thread that used the library, and so on
  int session_handle = 0;   // the session the running call works on, 0 for none
  int last_socket_error = 0;
  char last_msg[kLastMsgSize] = {};
  char socket_error_text[kSocketErrorTextSize] = {};
};

// The calling thread's record, made on its first use.
ThreadState& ThisThread();

// The calling thread's copy of the settings. Outside an operation it first
// catches up with the master.
LibraryState& State();

// Changes the master under its lock and stamps the setting; the calling
// thread's copy catches up at once. change runs under the lock: it must not
// call back into the library.
template <class Change>
void ChangeSetting(Setting which, Change&& change);

// Reads the master under its lock (a setter that returns the previous value).
template <class Read>
auto ReadSetting(Read&& read);

// Held for the length of one operation: the thread's copy catches up on
// entry and does not move until the outermost operation returns.
class OperationScope {
 public:
  OperationScope();
  ~OperationScope();
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;
};

// How many threads have used the library since it was loaded.
int ThreadsSeen();

// Releases the master and the calling thread's record (library stop). Other
// threads' records are theirs until they end; calls still running then are
// the caller's error.
void ReleaseState();

// The platform's temporary directory, or empty when there is none usable.
std::string PlatformTempDir();

// Internals of the templates above.
void LockSettings();
void UnlockSettings();
LibraryState& MasterLocked();
void StampLocked(Setting which);
void CatchUp(ThreadState& thread);

template <class Change>
void ChangeSetting(Setting which, Change&& change) {
  LockSettings();
  try {
    change(MasterLocked());
  } catch (...) {
    UnlockSettings();
    throw;
  }
  StampLocked(which);
  UnlockSettings();
  CatchUp(ThisThread());
}

template <class Read>
auto ReadSetting(Read&& read) {
  LockSettings();
  struct Unlock {
    ~Unlock() { UnlockSettings(); }
  } unlock;
  return read(static_cast<const LibraryState&>(MasterLocked()));
}

}  // namespace wrenmail
