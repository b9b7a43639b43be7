// Under Wine, CreateProcess starts a Linux program as well, but hands it no
// pipe and gives back no exit code. So the command runs inside the host's
// /bin/sh, which writes its output and status to files in a folder of ours
// and renames the status file into place last; we wait for that file.
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "host_command.h"
#include "temp_dir.h"

namespace wrenmail::test {
namespace {

// One argument of a Windows command line, quoted by the rules programs (and
// Wine, for a Linux program's argv) split it with.
std::string QuotedArgument(const std::string& text) {
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (const char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string HostPath(const std::string& path) {
  using UnixName = char*(CDECL*)(const WCHAR*);
  const auto unix_name = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (unix_name == nullptr) return path;  // not under Wine: no host to name it for
  std::wstring wide(path.size() + 1, L'\0');
  const int length = ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  if (length == 0) return path;
  char* name = unix_name(wide.c_str());
  if (name == nullptr) return path;
  std::string host = name;
  ::HeapFree(::GetProcessHeap(), 0, name);
  return host;
}

HostRun RunOnHost(const std::string& command, int wait_ms) {
  HostRun run;
  TempDir handoff;
  const std::string folder = HostPath(handoff.path());
  const std::string output = ShellQuoted(folder + "/output");
  const std::string status = ShellQuoted(folder + "/status");
  const std::string script = "{ " + command + "\n} > " + output + "; echo $? > " + status + ".part; mv " +
                             status + ".part " + status;
  std::string line = "Z:\\bin\\sh -c " + QuotedArgument(script);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return run;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  const std::string done = handoff.File("status");
  while (::GetFileAttributesA(done.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (std::chrono::steady_clock::now() > deadline) return run;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  run.output = ReadWholeFile(handoff.File("output"));
  run.status = std::atoi(ReadWholeFile(done).c_str());
  return run;
}

}  // namespace wrenmail::test
