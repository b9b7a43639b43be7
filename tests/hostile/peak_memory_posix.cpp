#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "hostile_peer.h"

namespace wrenmail::test {

long PeakRssKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void ResetPeakRss() {
  // Writing 5 to clear_refs restarts the peak at the current size.
  if (std::FILE* file = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", file);
    std::fclose(file);
  }
}

}  // namespace wrenmail::test

// AddressSanitizer keeps freed memory in a quarantine (256 MB by default),
// which would show up in the peak resident set as if the library held it.
// A small quarantine keeps the measurement about the library; ASAN_OPTIONS
// from the environment still wins.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=8"; }
