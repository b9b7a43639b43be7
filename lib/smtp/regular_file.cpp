/*
 * Opens a caller's path for reading only when the open descriptor is a regular file, and records
 * E2307 with the cause otherwise.
 */
#include "smtp/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "frame/messages.h"

namespace wrenmail {
namespace {

// Closes fd when one is open, so no failure path leaves it open.
std::FILE* Refuse(const std::string& path, int fd, const char* why) {
  if (fd >= 0) ::close(fd);
  SetLastMsg(kE2307, path.c_str(), why);
  return nullptr;
}

}  // namespace

std::FILE* OpenRegularFile(const std::string& path) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Refuse(path, -1, std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Refuse(path, fd, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return Refuse(path, fd, "not a regular file");
  const int flags = ::fcntl(fd, F_GETFL);
  // O_NONBLOCK is cleared once the file is known to be regular, so later reads wait for data as
  // usual.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return Refuse(path, fd, std::strerror(errno));
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) return Refuse(path, fd, std::strerror(errno));
  return file;
}

}  // namespace wrenmail
