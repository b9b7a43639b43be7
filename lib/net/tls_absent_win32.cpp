// The Windows build has no TLS: Debian ships no OpenSSL for MinGW, and the
// platform's own TLS cannot be exercised on these machines. Plain
// connections (security 0) work as everywhere; asking for anything
// encrypted says plainly that this build cannot, before a secret is sent.
#include <memory>
#include <string>

#include "frame/messages.h"
#include "net/tls_context.h"
#include "net/tls_transport.h"

namespace wrenmail {

SSL_CTX* TlsClientContext() {
  SetLastMsg(kE2511);
  return nullptr;
}

bool ReadCaFile(const std::string&) {
  SetLastMsg(kE2511);
  return false;
}

BIO* NewSocketBio(int) { return nullptr; }

void ReleaseTls() {}

std::unique_ptr<Transport> StartTls(std::unique_ptr<Transport> plain, const std::string&, int, TlsStart) {
  if (plain != nullptr) plain->Close();
  SetLastMsg(kE2511);
  return nullptr;
}

}  // namespace wrenmail
