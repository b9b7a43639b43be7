// What every TLS connection of the library shares: the client settings
// (trusted certificates, TLS 1.2 at least, verification always on) and the
// way OpenSSL reaches the socket. Built on first use, rebuilt when the CA
// file setting changes, released by the library's stop.
#pragma once

#include <string>

// OpenSSL's own declarations of the two types (as in openssl/types.h), so
// that a build without OpenSSL can still name them.
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;

namespace wrenmail {

// The client context for the current CA setting (LibraryState::ca_file), or
// nullptr with E2508 (the CA file went away) or E2500 set. Owned here and
// valid until ReleaseTls, whatever other threads set meanwhile; an SSL made
// from it holds its own reference.
SSL_CTX* TlsClientContext();

// Whether path is a readable file with at least one PEM certificate; false
// with E2508 set otherwise.
bool CheckCaFile(const std::string& path);

// A BIO over the connected socket that never raises SIGPIPE and never
// closes the socket. nullptr when OpenSSL cannot make one.
BIO* NewSocketBio(int socket);

// Frees the context and the BIO method. Every TLS connection must be gone.
void ReleaseTls();

}  // namespace wrenmail
