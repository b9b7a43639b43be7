// The server side of TLS for the scripted peer. OpenSSL on POSIX; the
// Windows build of the tests has no TLS library, and a peer asked for TLS
// there says so as its problem.
#pragma once

#include <memory>
#include <string>

namespace wrenmail::test {

struct PeerTls;

// One connection after a successful handshake.
class PeerTlsStream {
 public:
  virtual ~PeerTlsStream() = default;  // sends close_notify
  // As send and recv: bytes moved, or <= 0 for failure / end.
  virtual long Send(const char* data, size_t size) = 0;
  virtual long Receive(char* buffer, size_t size) = 0;
  // Whether decrypted bytes wait that the socket no longer shows.
  virtual bool Pending() = 0;
};

class PeerTlsServer {
 public:
  virtual ~PeerTlsServer() = default;
  // The handshake on a connected blocking socket, bounded by wait_ms; null
  // when it failed. server_name gets the name the client sent (SNI), or "".
  virtual std::unique_ptr<PeerTlsStream> Accept(int socket, int wait_ms, std::string* server_name) = 0;
};

// The certificate and key loaded, or null with why.
std::unique_ptr<PeerTlsServer> MakePeerTlsServer(const PeerTls& tls, std::string* why);

}  // namespace wrenmail::test
