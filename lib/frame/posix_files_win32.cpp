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
