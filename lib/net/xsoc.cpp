#include "net/xsoc.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>

#include "frame/library_state.h"
#include "frame/messages.h"
#include "frame/socket_error.h"
#include "frame/trace.h"

namespace wrenmail::Xsoc {
namespace {

using Clock = std::chrono::steady_clock;

// The waits use poll rather than select: select cannot watch a descriptor
// numbered FD_SETSIZE or above, which a host program with many open files
// easily hands us. The conditions are the same: a closed or failed socket
// counts as readable (so the receive that follows reports it), urgent data as
// the exception condition.
constexpr short kReadable = POLLIN | POLLHUP | POLLERR;
constexpr short kWritable = POLLOUT | POLLHUP | POLLERR;
constexpr short kException = POLLPRI;

// Waits up to seconds for any of events; the poll result (0 time-out, -1
// error) and the events seen. Interrupted waits resume with the time left.
int WaitFor(int socket, short events, int seconds, short* seen) {
  *seen = 0;
  if (socket < 0 || seconds < 0) {
    NoteSocketErrno(socket < 0 ? EBADF : EINVAL);
    return -1;
  }
  const long long total_ms = static_cast<long long>(seconds) * 1000;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(total_ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const long long left_ms = left.count() > 0 ? left.count() : 0;
    pollfd waiting{socket, events, 0};
    const int result = ::poll(&waiting, 1, left_ms > INT_MAX ? INT_MAX : static_cast<int>(left_ms));
    if (result < 0 && errno == EINTR) continue;
    if (result < 0) NoteSocketErrno(errno);
    if (result == 0 && left_ms > INT_MAX) continue;  // a wait longer than poll can express
    *seen = waiting.revents;
    return result;
  }
}

void SetOption(int socket, int level, int name, const void* value, socklen_t size, const char* trace) {
  if (::setsockopt(socket, level, name, value, size) != 0) {
    NoteSocketErrno(errno);
    WriteSocketTrace(trace, SocketErrorText());
  }
}

// Resolves host into address; false with E2414 set when that is impossible.
bool Resolve(const char* host, in_addr* address) {
  if (::inet_pton(AF_INET, host, address) == 1) return true;  // dotted: no lookup
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host, nullptr, &hints, &found);
  if (rc != 0 || found == nullptr) {
    NoteResolverError(rc == EAI_AGAIN ? TRY_AGAIN : rc == EAI_FAIL ? NO_RECOVERY : HOST_NOT_FOUND);
    SetLastMsg(kE2414, host);
    return false;
  }
  *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  return true;
}

// Connects, waiting at most seconds (none: the platform's own time-out).
// A session promises that no network wait outlasts its time-out, and a
// blocking connect to a silent address can hang for minutes.
bool ConnectWithin(int socket, const sockaddr_in& address, int seconds) {
  const sockaddr* target = reinterpret_cast<const sockaddr*>(&address);
  if (seconds <= 0) {
    if (::connect(socket, target, sizeof address) == 0) return true;
    NoteSocketErrno(errno);
    return false;
  }
  const int flags = ::fcntl(socket, F_GETFL, 0);
  ::fcntl(socket, F_SETFL, flags | O_NONBLOCK);
  bool connected = ::connect(socket, target, sizeof address) == 0;
  if (!connected && errno != EINPROGRESS) {
    NoteSocketErrno(errno);
  } else if (!connected) {
    short seen = 0;
    const int ready = WaitFor(socket, POLLOUT, seconds, &seen);
    int error = 0;
    socklen_t size = sizeof error;
    if (ready == 0) {
      NoteSocketErrno(ETIMEDOUT);
    } else if (ready > 0 && ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0) {
      connected = error == 0;
      if (!connected) NoteSocketErrno(error);
    }
  }
  ::fcntl(socket, F_SETFL, flags);
  return connected;
}

}  // namespace

int Connect(const char* host, int port) {
  host = TextOrEmpty(host);
  in_addr ip{};
  if (!Resolve(host, &ip)) return kNoSocket;

  const int socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket < 0) {
    NoteSocketErrno(errno);
    SetLastMsg(kE2401, SocketErrorText());
    return kNoSocket;
  }
  const int on = 1;
  SetOption(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on, "Set SO_KEEPALIVE = %s\n");
  SetOption(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on, "Set TCP_NODELAY = %s\n");
  const int timeout = State().default_timeout;
  SetRecvTimeout(socket, timeout);
  SetSendTimeout(socket, timeout);

  WriteSocketTrace("Xsoc:Doing connect\n");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr = ip;
  address.sin_port = htons(static_cast<uint16_t>(port));
  // A port outside 1..65535 would be cut to some other port without notice.
  const bool port_ok = port > 0 && port <= 65535;
  if (!port_ok) NoteSocketErrno(EADDRNOTAVAIL);
  if (!port_ok || !ConnectWithin(socket, address, timeout)) {
    SetLastMsg(kE2402, host, SocketErrorText());
    ::close(socket);
    return kNoSocket;
  }

  WriteSocketTrace("Xsoc:doing setsockopt. set SO_OOBINLINE\n");
  if (::setsockopt(socket, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on) != 0) {
    NoteSocketErrno(errno);
    SetLastMsg(kE2411, SocketErrorText());
    ::close(socket);
    return kNoSocket;
  }
  return socket;
}

int ServicePort(const char* service, int default_port) {
  const servent* entry = ::getservbyname(TextOrEmpty(service), "tcp");
  return entry != nullptr ? ntohs(static_cast<uint16_t>(entry->s_port)) : default_port;
}

void SetRecvTimeout(int socket, int seconds) {
  timeval limit{seconds > 0 ? seconds : 0, 0};
  SetOption(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit, "Set SO_RCVTIMEO = %s\n");
}

// Without it a blocking send to a peer that stopped reading waits forever
// once the socket buffer is full; the wait before the first byte does not
// cover the bytes after it.
void SetSendTimeout(int socket, int seconds) {
  timeval limit{seconds > 0 ? seconds : 0, 0};
  SetOption(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit, "Set SO_SNDTIMEO = %s\n");
}

int waitonread(int socket, int seconds) {
  WriteSocketTrace("Xsoc:Waitonread: timeout = %d\n", seconds);
  short seen = 0;
  int result = WaitFor(socket, kReadable | kException, seconds, &seen);
  if (result <= 0) {
    result = -1;
  } else if ((seen & kReadable) == 0) {
    result = (seen & kException) != 0 ? 1 : 0;
    WriteSocketTrace("Xsoc:exception on read: nfd = %d\n", result);
  }
  WriteSocketTrace("Xsoc:waitonread: nfd = %d\n", result);
  return result;
}

int waitonwrite(int socket, int seconds) {
  short seen = 0;
  int result = WaitFor(socket, kWritable | kException, seconds, &seen);
  if (result > 0 && (seen & kWritable) == 0) {
    result = (seen & kException) != 0 ? 1 : 0;
    WriteSocketTrace("Xsoc:exception on write: nfd = %d\n", result);
  }
  WriteSocketTrace("Xsoc:waitonwrite: nfd = %d\n", result);
  return result;
}

int recv(int socket, char* buffer, int length, int seconds) {
  WriteSocketTrace("Xsoc:recv: begin, buffer len = %d, sec = %d\n", length, seconds);
  if (seconds > 0 && waitonread(socket, seconds) <= 0) {
    WriteSocketTrace("Xsoc:recv: end, received len = %d\n", 0);
    return 0;
  }
  ssize_t received = -1;
  if (socket < 0 || length < 0) {
    NoteSocketErrno(socket < 0 ? EBADF : EINVAL);
  } else {
    do {
      received = ::recv(socket, buffer, static_cast<size_t>(length), 0);
    } while (received < 0 && errno == EINTR);
    if (received < 0) NoteSocketErrno(errno);
  }
  WriteSocketTrace("Xsoc:recv: end, received len = %d\n", static_cast<int>(received));
  return static_cast<int>(received);
}

int send(int socket, const char* data, int length) {
  WriteSocketTrace("Xsoc:send: begin, len = %d\n", length);
  int remaining = length;
  ssize_t last = 0;
  while (remaining > 0) {
    last = ::send(socket, data + (length - remaining), static_cast<size_t>(remaining), MSG_NOSIGNAL);
    if (last < 0 && errno == EINTR) continue;
    if (last <= 0) {
      // The socket blocks with a send time-out, so "would block" means the
      // time-out ran out while the peer read nothing.
      if (last < 0) NoteSocketErrno(errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno);
      break;
    }
    remaining -= static_cast<int>(last);
  }
  WriteSocketTrace("Xsoc:send: end, len remain = %d, last bytes sent = %d\n", remaining,
                   static_cast<int>(last));
  return remaining == 0 ? length : -1;
}

int waitsend(int socket, const char* data, int length, int seconds) {
  WriteSocketTrace("Xsoc:waitsend: begin, len = %d, timeout = %d\n", length, seconds);
  const int ready = waitonwrite(socket, seconds);
  if (ready == 0) NoteSocketErrno(ETIMEDOUT);  // the wait itself noted nothing
  if (ready <= 0) return -1;
  return send(socket, data, length);
}

bool Close(int socket) {
  if (::close(socket) == 0) return true;
  NoteSocketErrno(errno);
  return false;
}

}  // namespace wrenmail::Xsoc
