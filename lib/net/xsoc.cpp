#include "net/xsoc.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>

#include "frame/library_state.h"
#include "frame/messages.h"
#include "frame/socket_error.h"
#include "frame/trace.h"
#include "net/host_name.h"
#include "net/socket_api.h"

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
int WaitForMs(int socket, short events, long long total_ms, short* seen) {
  *seen = 0;
  if (socket < 0 || total_ms < 0) {
    NoteSocketErrno(socket < 0 ? EBADF : EINVAL);
    return -1;
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(total_ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const long long left_ms = left.count() > 0 ? left.count() : 0;
    const int result =
        SocketApi::Poll(socket, events, left_ms > INT_MAX ? INT_MAX : static_cast<int>(left_ms), seen);
    if (result < 0 && SocketApi::LastWasInterrupted()) continue;
    if (result < 0) SocketApi::NoteLastFailure();
    if (result == 0 && left_ms > INT_MAX) continue;  // a wait longer than poll can express
    return result;
  }
}

int WaitFor(int socket, short events, int seconds, short* seen) {
  return WaitForMs(socket, events, seconds < 0 ? -1 : static_cast<long long>(seconds) * 1000, seen);
}

void SetOption(int socket, int level, int name, const void* value, int size, const char* trace) {
  if (!SocketApi::SetOption(socket, level, name, value, size)) WriteSocketTrace(trace, SocketErrorText());
}

// The addresses of host in the resolver's order, IPv6 and IPv4 alike; empty
// with E2414 set when there are none. A literal (read as ReadHost reads it,
// which TLS checks too) needs no lookup.
Addresses Resolve(const char* host) {
  Addresses found;
  const HostName target = ReadHost(host);
  const std::string& name = target.text;
  sockaddr_storage literal{};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&literal);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&literal);
  if (target.kind == HostName::Kind::kIpv4 && ::inet_pton(AF_INET, name.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    found.push_back(literal);
    return found;
  }
  if (target.kind == HostName::Kind::kIpv6 && ::inet_pton(AF_INET6, name.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    found.push_back(literal);
    return found;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  const int rc = name.empty() ? EAI_NONAME : ::getaddrinfo(name.c_str(), nullptr, &hints, &list);
  for (const addrinfo* entry = rc == 0 ? list : nullptr; entry != nullptr; entry = entry->ai_next) {
    if ((entry->ai_family != AF_INET && entry->ai_family != AF_INET6) ||
        entry->ai_addrlen > sizeof(sockaddr_storage)) {
      continue;
    }
    sockaddr_storage address{};
    std::memcpy(&address, entry->ai_addr, entry->ai_addrlen);
    found.push_back(address);
  }
  if (list != nullptr) ::freeaddrinfo(list);
  if (found.empty()) {
    NoteResolverError(rc == EAI_AGAIN ? TRY_AGAIN : rc == EAI_FAIL ? NO_RECOVERY : HOST_NOT_FOUND);
    SetLastMsg(kE2414, host);
  }
  return found;
}

socklen_t AddressSize(const sockaddr_storage& address) {
  return address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

// Connects, waiting at most ms milliseconds (negative: the platform's own
// time-out). A session promises that no network wait outlasts its time-out,
// and a blocking connect to a silent address can hang for minutes.
bool ConnectWithin(int socket, const sockaddr_storage& address, long long ms) {
  const sockaddr* target = reinterpret_cast<const sockaddr*>(&address);
  if (ms < 0) {
    if (::connect(socket, target, AddressSize(address)) == 0) return true;
    SocketApi::NoteLastFailure();
    return false;
  }
  SocketApi::SetBlocking(socket, false);
  bool connected = ::connect(socket, target, AddressSize(address)) == 0;
  if (!connected && !SocketApi::ConnectInProgress()) {
    SocketApi::NoteLastFailure();
  } else if (!connected) {
    short seen = 0;
    const int ready = WaitForMs(socket, POLLOUT, ms, &seen);
    int error = 0;
    if (ready == 0) {
      NoteSocketErrno(ETIMEDOUT);
    } else if (ready > 0 && SocketApi::GetIntOption(socket, SOL_SOCKET, SO_ERROR, &error)) {
      connected = error == 0;
      if (!connected) NoteSocketErrno(error);
    }
  }
  SocketApi::SetBlocking(socket, true);
  return connected;
}

void TraceAddress(const sockaddr_storage& address) {
  if (!TraceOn()) return;
  char text[INET6_ADDRSTRLEN] = "?";
  const void* raw = address.ss_family == AF_INET6
                        ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr)
                        : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(&address)->sin_addr);
  ::inet_ntop(address.ss_family, raw, text, sizeof text);
  WriteSocketTrace("Xsoc:trying %s\n", text);
}

}  // namespace

int Connect(const char* host, int port) {
  host = TextOrEmpty(host);
  const Addresses addresses = Resolve(host);
  if (addresses.empty()) return kNoSocket;
  return ConnectToAny(host, addresses, port);
}

int ConnectToAny(const char* host, const Addresses& addresses, int port) {
  host = TextOrEmpty(host);
  const int timeout = State().default_timeout;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeout > 0 ? timeout : 0);
  // A port outside 1..65535 would be cut to some other port without notice.
  const bool port_ok = port > 0 && port <= 65535;
  WriteSocketTrace("Xsoc:Doing connect\n");
  // Only the last failure is reported: the earlier addresses were tried
  // and given up, and the caller wants to know why the last one failed too.
  enum { kNoFailure, kCreate, kConnect, kOption } failure = kNoFailure;
  if (addresses.empty()) NoteSocketErrno(EADDRNOTAVAIL);
  for (const sockaddr_storage& candidate : addresses) {
    if (!port_ok) {
      NoteSocketErrno(EADDRNOTAVAIL);
      failure = kConnect;
      break;
    }
    long long ms_left = -1;
    if (timeout > 0) {
      ms_left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (ms_left <= 0) {
        if (failure == kNoFailure) {
          NoteSocketErrno(ETIMEDOUT);
          failure = kConnect;
        }
        break;
      }
    }
    const int socket = static_cast<int>(::socket(candidate.ss_family, SOCK_STREAM, IPPROTO_TCP));
    if (socket < 0) {
      SocketApi::NoteLastFailure();
      failure = kCreate;
      continue;
    }
    const int on = 1;
    SetOption(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on, "Set SO_KEEPALIVE = %s\n");
    SetOption(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on, "Set TCP_NODELAY = %s\n");
    SetRecvTimeout(socket, timeout);
    SetSendTimeout(socket, timeout);
    sockaddr_storage address = candidate;
    if (address.ss_family == AF_INET6) {
      reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = htons(static_cast<uint16_t>(port));
    } else {
      reinterpret_cast<sockaddr_in*>(&address)->sin_port = htons(static_cast<uint16_t>(port));
    }
    TraceAddress(address);
    if (!ConnectWithin(socket, address, ms_left)) {
      SocketApi::Close(socket);
      failure = kConnect;
      continue;
    }
    WriteSocketTrace("Xsoc:doing setsockopt. set SO_OOBINLINE\n");
    if (!SocketApi::SetOption(socket, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on)) {
      SocketApi::Close(socket);
      failure = kOption;
      continue;
    }
    return socket;
  }
  if (failure == kCreate) SetLastMsg(kE2401, SocketErrorText());
  if (failure == kOption) SetLastMsg(kE2411, SocketErrorText());
  if (failure != kCreate && failure != kOption) SetLastMsg(kE2402, host, SocketErrorText());
  return kNoSocket;
}

int ServicePort(const char* service, int default_port) {
  const servent* entry = ::getservbyname(TextOrEmpty(service), "tcp");
  return entry != nullptr ? ntohs(static_cast<uint16_t>(entry->s_port)) : default_port;
}

void SetRecvTimeout(int socket, int seconds) {
  if (!SocketApi::SetTimeout(socket, SO_RCVTIMEO, seconds)) {
    WriteSocketTrace("Set SO_RCVTIMEO = %s\n", SocketErrorText());
  }
}

// Without it a blocking send to a peer that stopped reading waits forever
// once the socket buffer is full; the wait before the first byte does not
// cover the bytes after it.
void SetSendTimeout(int socket, int seconds) {
  if (!SocketApi::SetTimeout(socket, SO_SNDTIMEO, seconds)) {
    WriteSocketTrace("Set SO_SNDTIMEO = %s\n", SocketErrorText());
  }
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
      received = ::recv(socket, buffer, length, 0);
    } while (received < 0 && SocketApi::LastWasInterrupted());
    if (received < 0) SocketApi::NoteLastFailure();
  }
  WriteSocketTrace("Xsoc:recv: end, received len = %d\n", static_cast<int>(received));
  return static_cast<int>(received);
}

int send(int socket, const char* data, int length) {
  WriteSocketTrace("Xsoc:send: begin, len = %d\n", length);
  int remaining = length;
  ssize_t last = 0;
  while (remaining > 0) {
    last = ::send(socket, data + (length - remaining), remaining, SocketApi::SendFlags());
    if (last < 0 && SocketApi::LastWasInterrupted()) continue;
    if (last <= 0) {
      // The socket blocks with a send time-out, so "would block" means the
      // time-out ran out while the peer read nothing.
      if (last < 0) SocketApi::NoteSendFailure();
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

bool PeerIsLoopback(int socket) {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return false;
  if (peer.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&peer);
    return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  }
  if (peer.ss_family == AF_INET6) {
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

bool Close(int socket) { return SocketApi::Close(socket); }

bool BlockingCallInProgress() { return SocketApi::BlockingCallInProgress(); }

void CancelBlockingCall() { SocketApi::CancelBlockingCall(); }

}  // namespace wrenmail::Xsoc
