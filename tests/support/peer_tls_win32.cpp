// The Windows build of the tests has no TLS library, as the library's own
// Windows build has none.
#include "peer_tls.h"

namespace wrenmail::test {

std::unique_ptr<PeerTlsServer> MakePeerTlsServer(const PeerTls&, std::string* why) {
  *why = "the Windows build of the tests has no TLS";
  return nullptr;
}

}  // namespace wrenmail::test
