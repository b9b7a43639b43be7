// Programs of the machine the tests run on, consulted as independent
// readers (Python's email package). A Windows build of the tests runs under
// Wine on that same machine and reaches them through its /bin/sh; a path
// handed to them goes through HostPath first.
#pragma once

#include <string>

namespace wrenmail::test {

struct HostRun {
  int status = -1;     // the command's exit status; -1 when it could not run
  std::string output;  // its standard output
};

// Runs a shell command line on the host, bounded by wait_ms.
HostRun RunOnHost(const std::string& command, int wait_ms = 120000);

// A path of this program as the host's programs name it.
std::string HostPath(const std::string& path);

}  // namespace wrenmail::test
