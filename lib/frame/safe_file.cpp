#include "frame/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wrenmail {
namespace {

bool IsWriteOpen(int flags) {
  return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
}

int Refuse(std::string* why, const char* reason) {
  if (why != nullptr) *why = reason;
  return kOpenRefused;
}

int Fail(std::string* why, int error) {
  if (why != nullptr) *why = std::strerror(error);
  return kOpenFailed;
}

}  // namespace

int OpenRegularFile(const char* path, int flags, int mode, std::string* why) {
  if (path == nullptr) return Fail(why, ENOENT);
  const bool write = IsWriteOpen(flags);
  // Looked at before opening, so a device is never opened at all (opening
  // some has effects of its own); the check on the descriptor below is the
  // one that counts, since the path may change in between.
  struct stat seen {};
  if ((write ? ::lstat(path, &seen) : ::stat(path, &seen)) == 0) {
    if (S_ISLNK(seen.st_mode)) return Refuse(why, "is a symbolic link");
    if (!S_ISREG(seen.st_mode)) return Refuse(why, "not a regular file");
  }
  // O_NONBLOCK only for the open itself: a FIFO without a partner would
  // otherwise hold the open until one comes.
  int open_flags = flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (write) open_flags |= O_NOFOLLOW;
  const int fd = ::open(path, open_flags, static_cast<mode_t>(mode));
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP && write) return Refuse(why, "is a symbolic link");
    if (error == ENXIO) return Refuse(why, "not a regular file");  // a FIFO nobody reads
    return Fail(why, error);
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    const int error = errno;
    ::close(fd);
    return Fail(why, error);
  }
  if (!S_ISREG(opened.st_mode)) {
    ::close(fd);
    return Refuse(why, "not a regular file");
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
    const int error = errno;
    ::close(fd);
    return Fail(why, error);
  }
  return fd;
}

}  // namespace wrenmail
