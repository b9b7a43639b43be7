// Windows keeps the peak working set and offers no way to restart it: a
// case's growth is then measured from the highest peak before it, which can
// only understate the growth, never invent it.
#include <windows.h>
#include <psapi.h>

#include "hostile_peer.h"

namespace wrenmail::test {

long PeakRssKib() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}

void ResetPeakRss() {}

}  // namespace wrenmail::test
