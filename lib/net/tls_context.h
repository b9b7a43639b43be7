// What every TLS connection of the library shares: the client settings
// (trusted certificates, TLS 1.2 at least, verification always on) and the
// way OpenSSL reaches the socket. Built on first use, built again whenever
// the CA file is set or changes on disk, released by the library's stop.
#pragma once

#include <string>

// OpenSSL's own declarations of the two types (as in openssl/types.h), so
// that a build without OpenSSL can still name them.
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;

namespace wrenmail {

// A reference to the client context for the calling thread's CA setting
// (LibraryState::ca_file), for SSL_new; the caller frees it with
// SSL_CTX_free. A CA file is looked at each time: one that was replaced or
// changed is read again, one that is gone or no longer holds a certificate
// gives nullptr with E2508. nullptr with E2500 when OpenSSL fails.
SSL_CTX* TlsClientContext();

// Reads path now, whatever was read from it before, and makes its
// certificates the ones trusted under that CA setting; false with E2508 when
// it is not a readable file or holds no certificate (a file of CRLs alone
// trusts nothing).
bool ReadCaFile(const std::string& path);

// A BIO over the connected socket that never raises SIGPIPE and never
// closes the socket. nullptr when OpenSSL cannot make one.
BIO* NewSocketBio(int socket);

// Frees the context and the BIO method. Every TLS connection must be gone.
void ReleaseTls();

}  // namespace wrenmail
