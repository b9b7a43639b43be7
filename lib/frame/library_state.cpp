#include "library_state.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace wrenmail {

namespace {

constexpr int kSettingCount = static_cast<int>(Setting::kCount);

// Plain pointers and constant-initialised objects, not static objects with
// destructors: the unload hook still needs the state after the C++ runtime
// may have destroyed other globals, and releases it itself, so a library that
// is loaded and unloaded again leaves nothing behind.
std::mutex g_settings_lock;
LibraryState* g_master = nullptr;
uint64_t g_stamps[kSettingCount] = {};
// Bumped by every change; a thread whose copy has seen the latest value
// skips the lock entirely. Never reset, so copies made before a restart of
// the library still catch up with the fresh defaults.
std::atomic<uint64_t> g_generation{0};

std::atomic<int> g_live_threads{0};
// How long the library's stop waits for threads that are ending.
constexpr int kExitingThreadWaitMs = 200;
std::atomic<int> g_ordinals{0};

// The thread's record: a plain thread_local pointer, which registers no
// destructor with the runtime (that would pin the library in memory until
// the thread ends); the key below frees the record when its thread ends.
thread_local ThreadState* t_thread = nullptr;
std::mutex g_key_lock;
pthread_key_t g_key;
bool g_key_made = false;

void FreeThreadState(void* record) {
  delete static_cast<ThreadState*>(record);
  t_thread = nullptr;
  g_live_threads.fetch_sub(1, std::memory_order_relaxed);
}

void MakeMasterLocked() {
  if (g_master != nullptr) return;
  g_master = new LibraryState();
  g_master->temp_dir = PlatformTempDir();
  const uint64_t stamp = g_generation.fetch_add(1, std::memory_order_acq_rel) + 1;
  for (uint64_t& s : g_stamps) s = stamp;
}

void CopySetting(Setting which, const LibraryState& from, LibraryState& to) {
  switch (which) {
    case Setting::kTimeout: to.default_timeout = from.default_timeout; break;
    case Setting::kProgress: to.default_progress = from.default_progress; break;
    case Setting::kTimeZone: to.time_zone = from.time_zone; break;
    case Setting::kTempDir: to.temp_dir = from.temp_dir; break;
    case Setting::kCaFile: to.ca_file = from.ca_file; break;
    case Setting::kDisplay:
      to.display = from.display;
      to.display_installed = from.display_installed;
      to.display_cancelled = from.display_cancelled;
      break;
    case Setting::kCount: break;
  }
}

}  // namespace

void LockSettings() { g_settings_lock.lock(); }
void UnlockSettings() { g_settings_lock.unlock(); }

LibraryState& MasterLocked() {
  MakeMasterLocked();
  return *g_master;
}

void StampLocked(Setting which) {
  g_stamps[static_cast<int>(which)] = g_generation.fetch_add(1, std::memory_order_acq_rel) + 1;
}

void CatchUp(ThreadState& thread) {
  // A copy that has caught up once and seen every change since needs no lock.
  if (thread.seen_generation != 0 &&
      thread.seen_generation == g_generation.load(std::memory_order_acquire)) {
    return;
  }
  std::lock_guard<std::mutex> lock(g_settings_lock);
  MakeMasterLocked();
  for (int i = 0; i < kSettingCount; ++i) {
    if (g_stamps[i] > thread.seen[i]) {
      CopySetting(static_cast<Setting>(i), *g_master, thread.settings);
      thread.seen[i] = g_stamps[i];
    }
  }
  thread.seen_generation = g_generation.load(std::memory_order_acquire);
}

ThreadState& ThisThread() {
  if (t_thread != nullptr) return *t_thread;
  auto* record = new ThreadState();
  record->ordinal = g_ordinals.fetch_add(1, std::memory_order_relaxed) + 1;
  g_live_threads.fetch_add(1, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> lock(g_key_lock);
    if (!g_key_made) g_key_made = pthread_key_create(&g_key, FreeThreadState) == 0;
    if (g_key_made) pthread_setspecific(g_key, record);
  }
  t_thread = record;
  return *record;
}

LibraryState& State() {
  ThreadState& thread = ThisThread();
  if (thread.operation_depth == 0) CatchUp(thread);
  return thread.settings;
}

OperationScope::OperationScope() {
  ThreadState& thread = ThisThread();
  if (thread.operation_depth++ == 0) CatchUp(thread);
}

OperationScope::~OperationScope() {
  if (t_thread != nullptr && t_thread->operation_depth > 0) --t_thread->operation_depth;
}

int ThreadsSeen() { return g_live_threads.load(std::memory_order_relaxed); }

void ReleaseState() {
  {
    std::lock_guard<std::mutex> lock(g_settings_lock);
    delete g_master;
    g_master = nullptr;
  }
  std::lock_guard<std::mutex> lock(g_key_lock);
  if (t_thread != nullptr) {
    if (g_key_made) pthread_setspecific(g_key, nullptr);
    FreeThreadState(t_thread);
  }
  // A thread its host has just waited for may still be on its way out, about
  // to free its record through the key (a thread object's wait can return
  // before the thread's own exit has run): give it a moment, bounded, rather
  // than delete the key under it.
  for (int waited_ms = 0; waited_ms < kExitingThreadWaitMs && g_live_threads.load() > 0; ++waited_ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Records of threads still running are no longer freed by the key; their
  // threads outliving the library is the caller's error.
  if (g_key_made) pthread_key_delete(g_key);
  g_key_made = false;
}

}  // namespace wrenmail
