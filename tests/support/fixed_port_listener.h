// A listener on a fixed port of 127.0.0.1, for the standard ports a login
// takes when given port 0: it only shows that a connection arrived. Taking
// a port below 1024 needs root; a test skips when it cannot.
#pragma once

#include <string>

#include "peer_socket.h"

namespace wrenmail::test {

class FixedPortListener {
 public:
  explicit FixedPortListener(int port) {
    int bound = 0;
    std::string why;
    socket_ = PeerSocket::ListenOnLoopback(port, false, 4, &bound, &why);
    listening_ = socket_ >= 0;
  }
  ~FixedPortListener() {
    if (socket_ >= 0) PeerSocket::Close(socket_);
  }
  FixedPortListener(const FixedPortListener&) = delete;
  FixedPortListener& operator=(const FixedPortListener&) = delete;

  bool listening() const { return listening_; }

  // Whether a connection is waiting to be accepted (it is accepted and
  // closed).
  bool Connected() {
    if (PeerSocket::WaitReadable(socket_, 0) <= 0) return false;
    const int connection = static_cast<int>(::accept(socket_, nullptr, nullptr));
    if (connection < 0) return false;
    PeerSocket::Close(connection);
    return true;
  }

 private:
  int socket_ = -1;
  bool listening_ = false;
};

}  // namespace wrenmail::test
