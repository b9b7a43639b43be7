#include "handles.h"

#include <climits>
#include <mutex>
#include <set>

namespace wrenmail {
namespace {

struct HandleRegistry {
  std::set<int> live;
  int next = 1;
};

// Both session lists of every thread draw from it.
std::mutex g_registry_lock;
HandleRegistry* g_registry = nullptr;

HandleRegistry& Registry() {
  if (g_registry == nullptr) g_registry = new HandleRegistry();
  return *g_registry;
}

}  // namespace

int IssueHandle() {
  std::lock_guard<std::mutex> lock(g_registry_lock);
  HandleRegistry& registry = Registry();
  // Counting up keeps a quit session's handle from naming a new session for a
  // long time; after wrapping, values still in use are skipped.
  while (registry.live.count(registry.next) != 0) {
    registry.next = registry.next == INT_MAX ? 1 : registry.next + 1;
  }
  const int handle = registry.next;
  registry.next = registry.next == INT_MAX ? 1 : registry.next + 1;
  registry.live.insert(handle);
  return handle;
}

void ReleaseHandle(int handle) {
  std::lock_guard<std::mutex> lock(g_registry_lock);
  Registry().live.erase(handle);
}

void ReleaseHandleRegistry() {
  std::lock_guard<std::mutex> lock(g_registry_lock);
  delete g_registry;
  g_registry = nullptr;
}

}  // namespace wrenmail
