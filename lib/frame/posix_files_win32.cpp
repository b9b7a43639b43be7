/*
 * Stands in for POSIX fcntl and pread on Windows: fcntl reports no status flags, and pread seeks,
 * reads, then restores the old position and errno.
 */
#include <io.h>

#include <cerrno>

int fcntl(int fd, int command, ...) {
  switch (command) {
    case F_GETFL:
    case F_SETFL:
      return 0;
    case F_DUPFD_CLOEXEC:
      return _dup(fd);
    default:
      errno = EINVAL;
      return -1;
  }
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  const long long was = _lseeki64(fd, 0, SEEK_CUR);
  if (was < 0 || _lseeki64(fd, offset, SEEK_SET) < 0) return -1;
  // The count is capped at 0x7fffffff, since _read returns an int.
  const int got = _read(fd, buffer, count > 0x7fffffff ? 0x7fffffffu : static_cast<unsigned>(count));
  const int error = errno;
  _lseeki64(fd, was, SEEK_SET);
  errno = error;
  return got;
}
