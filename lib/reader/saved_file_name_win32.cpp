#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "reader/saved_file_name.h"

namespace wrenmail {
namespace {

// A name taken by someone else is drawn again; this many draws that all
// collide mean something other than chance is at work.
constexpr int kCreateAttempts = 100;

std::string SystemText(DWORD error) {
  char text[256] = {};
  const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                        0, text, sizeof text, nullptr);
  std::string out(text, length);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.')) out.pop_back();
  if (out.empty()) out = "Windows error " + std::to_string(error);
  return out;
}

}  // namespace

// Windows has no name for an open descriptor: the writers open the checked
// name itself, while the check's own descriptor stays open until they are done.
std::string SavedFileName(int, const std::string& name) { return name; }

// The folder is the target's, so the move that finishes the save stays on
// one volume. _O_EXCL makes the creation exclusive; _open shares the file,
// so the writers can open it again by name.
int CreateFileBeside(const std::string& target, std::string* path, std::string* why) {
  const std::size_t separator = target.find_last_of("/\\:");
  const std::string folder = separator == std::string::npos ? std::string() : target.substr(0, separator + 1);
  std::random_device source;
  int error = EEXIST;
  for (int attempt = 0; attempt < kCreateAttempts && error == EEXIST; ++attempt) {
    char tail[32];
    std::snprintf(tail, sizeof tail, "wrenmail-%08X.part", static_cast<unsigned>(source()));
    const std::string name = folder + tail;
    const int fd = ::_open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                           _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      *path = name;
      return fd;
    }
    error = errno;
  }
  *why = std::strerror(error);
  return -1;
}

bool FlushToDisk(int fd, std::string* why) {
  if (::_commit(fd) == 0) return true;
  *why = std::strerror(errno);
  return false;
}

bool MoveOverTarget(const std::string& path, const std::string& target, std::string* why) {
  if (::MoveFileExA(path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
    return true;
  }
  *why = SystemText(::GetLastError());
  return false;
}

}  // namespace wrenmail
