// The TLS face of a connection: the client side of TLS over a socket that is
// already connected (STARTTLS and STLS after their go-ahead, or TLS from the
// first byte right after the connect).
#pragma once

#include <memory>
#include <string>

#include "net/transport.h"

namespace wrenmail {

// When the handshake begins: right after the connect (the port speaks TLS
// from the first byte), or after the server's go-ahead to STARTTLS or STLS.
enum class TlsStart { kAfterUpgrade, kFirstByte };

// Takes plain's socket (plain->Release()) and makes the client handshake on
// it, all of it within seconds (<= 0: the library's default time-out). The
// server's certificate must chain to the trusted certificates (the system's
// store, or the file of wrenmail_SetCaFile) and name host, read as ReadHost
// reads it for the connect: a host name is checked against the
// certificate's DNS names (never its subject's common name) and sent as
// SNI; an IPv4 or IPv6 literal, bracketed or not, is checked against its IP
// addresses and sends no SNI. TLS 1.2 at least.
//
// Returns the TLS face, which keeps the socket's time-outs, or nullptr with
// the socket closed and the last message set: E2501 when the certificate was
// refused (the verifier's reason), E2508 when the CA file can no longer be
// read or holds no certificate, E2500 for everything else (a time-out, a
// close or garbage during the handshake, no common protocol version, a
// server that answers TLS from the first byte in plain text). Nothing is
// sent after a failed handshake.
std::unique_ptr<Transport> StartTls(std::unique_ptr<Transport> plain, const std::string& host,
                                    int seconds, TlsStart start = TlsStart::kAfterUpgrade);

}  // namespace wrenmail
