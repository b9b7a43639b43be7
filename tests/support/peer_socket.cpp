// What the test helpers' sockets do alike on every platform; the calls that
// differ are in peer_socket_posix.cpp and peer_socket_win32.cpp.
#include "peer_socket.h"

#include <cstdint>

namespace wrenmail::test::PeerSocket {

// The address is built inside a sockaddr_storage, so one socket, bind and getsockname path serves
// both families; length starts at the chosen family's size, and getsockname may rewrite it.
int ListenOnLoopback(int port, bool ipv6, int backlog, int* bound_port, std::string* why) {
  Start();
  sockaddr_storage address{};
  socklen_t length = 0;
  if (ipv6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    v6->sin6_family = AF_INET6;
    v6->sin6_addr = in6addr_loopback;
    v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof *v6;
  } else {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    v4->sin_family = AF_INET;
    v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    v4->sin_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof *v4;
  }
  const int listener = static_cast<int>(::socket(address.ss_family, SOCK_STREAM, 0));
  if (listener < 0) {
    *why = LastError();
    return -1;
  }
  // Only a fixed port gets SO_REUSEADDR; port 0 asks the system for a free port, which needs no
  // reuse.
  if (port != 0) {
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
  }
  // The three calls short-circuit, so the first failure's error goes into why before the socket is
  // closed; getsockname is what shows the port the system chose for port 0.
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener, backlog) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    *why = LastError();
    Close(listener);
    return -1;
  }
  *bound_port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                           : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  return listener;
}

}  // namespace wrenmail::test::PeerSocket
