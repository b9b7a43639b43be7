#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pop3/target_file.h"

namespace wrenmail::target_file {

void KeepPermissions(int existing, int fd) {
  struct stat info {};
  // Best effort: a file system without permission bits keeps its own.
  if (::fstat(existing, &info) == 0) (void)::fchmod(fd, info.st_mode & 07777);
}

// EINVAL: a file system that has nothing to sync.
bool Sync(std::FILE* file) { return ::fsync(fileno(file)) == 0 || errno == EINVAL; }

std::string MoveOver(const std::string& from, const std::string& to) {
  // rename replaces in one step and never follows a link at to: a link put
  // there meanwhile is replaced, not written through.
  if (std::rename(from.c_str(), to.c_str()) == 0) return {};
  return std::strerror(errno);
}

std::string FolderOf(const std::string& path) {
  const std::size_t cut = path.rfind('/');
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Devices live under /dev; a name alone is never one.
bool NamesADevice(const std::string&) { return false; }

}  // namespace wrenmail::target_file
