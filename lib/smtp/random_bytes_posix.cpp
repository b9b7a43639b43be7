/*
 * Fills a buffer from getrandom, and falls back to reading /dev/urandom when the call is missing
 * or forbidden.
 */
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

#include "smtp/random_bytes.h"

namespace wrenmail {
namespace {

// A kernel without getrandom (or a sandbox that forbids it) still has the
// device.
bool FromDevice(unsigned char* out, std::size_t size, int* error) {
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  std::size_t got = 0;
  while (got < size) {
    // A read of 0 bytes before size is reached counts as a failure and is reported as EIO.
    const ssize_t more = ::read(fd, out + got, size - got);
    if (more > 0) {
      got += static_cast<std::size_t>(more);
    } else if (more < 0 && errno == EINTR) {
      continue;
    } else {
      *error = more < 0 ? errno : EIO;
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

}  // namespace

bool FillRandom(unsigned char* out, std::size_t size, int* error) {
  std::size_t got = 0;
  while (got < size) {
    // getrandom may return fewer bytes than asked or be interrupted, so the loop tops up and
    // retries on EINTR.
    const ssize_t more = ::getrandom(out + got, size - got, 0);
    if (more > 0) {
      got += static_cast<std::size_t>(more);
    } else if (more < 0 && errno == EINTR) {
      continue;
    } else if (more < 0 && (errno == ENOSYS || errno == EPERM)) {
      // The device fills the whole buffer from its start, so any bytes already got are
      // overwritten.
      return FromDevice(out, size, error);
    } else {
      *error = more < 0 ? errno : EIO;
      return false;
    }
  }
  return true;
}

}  // namespace wrenmail
