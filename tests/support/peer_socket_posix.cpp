/*
 * Implements the helper socket calls with plain POSIX: poll for waiting, fcntl for non-blocking
 * mode, setsockopt timevals for time-outs, and errno for errors.
 */
#include "peer_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wrenmail::test::PeerSocket {

void Start() {}

int WaitReadable(int socket, int ms) {
  // poll returns the number of ready descriptors, so with one descriptor the result is already 1
  // or 0, and only a negative value needs mapping to -1.
  pollfd waiting{socket, POLLIN, 0};
  const int ready = ::poll(&waiting, 1, ms);
  return ready < 0 ? -1 : ready;
}

int WaitWritable(int socket, int ms) {
  pollfd waiting{socket, POLLOUT, 0};
  const int ready = ::poll(&waiting, 1, ms);
  return ready < 0 ? -1 : ready;
}

void SetNonBlocking(int socket) { ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK); }

bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

int SendFlags() { return MSG_NOSIGNAL; }

void SetTimeouts(int socket, int ms) {
  // Splits milliseconds into seconds and microseconds: 2500 ms becomes 2 s and 500000 us, and
  // ReceiveTimeoutMs folds them back into 2500.
  const timeval limit{ms / 1000, (ms % 1000) * 1000};
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

int ReceiveTimeoutMs(int socket) {
  timeval limit{};
  socklen_t size = sizeof limit;
  ::getsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, &size);
  return static_cast<int>(limit.tv_sec * 1000 + limit.tv_usec / 1000);
}

void ResetOnClose(int socket) {
  const linger abort_now{1, 0};
  ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort_now, sizeof abort_now);
}

void Close(int socket) { ::close(socket); }

std::string LastError() { return std::strerror(errno); }

}  // namespace wrenmail::test::PeerSocket
