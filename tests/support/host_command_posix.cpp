#include <stdio.h>
#include <sys/wait.h>

#include "host_command.h"

namespace wrenmail::test {

// The host is this machine: popen, whose command ends on its own (the
// commands are the tests' own scripts).
HostRun RunOnHost(const std::string& command, int) {
  HostRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, got);
  const int status = ::pclose(pipe);
  run.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string HostPath(const std::string& path) { return path; }

}  // namespace wrenmail::test
