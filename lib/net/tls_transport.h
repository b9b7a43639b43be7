// The TLS face of a connection: the client side of TLS over a socket that is
// already connected (STARTTLS and STLS after their go-ahead, or TLS from the
// first byte right after the connect).
#pragma once

#include <memory>
#include <string>

#include "net/transport.h"

namespace wrenmail {

// Takes plain's socket (plain->Release()) and makes the client handshake on
// it, all of it within seconds (<= 0: the library's default time-out). The
// server's certificate must chain to the trusted certificates (the system's
// store, or the file of wrenmail_SetCaFile) and name host: a host name is
// checked against the certificate's names and sent as SNI, an IPv4 or IPv6
// literal is checked against its IP addresses. TLS 1.2 at least.
//
// Returns the TLS face, which keeps the socket's time-outs, or nullptr with
// the socket closed and the last message set: E2501 when the certificate was
// refused (the verifier's reason), E2508 when the CA file can no longer be
// read, E2500 for everything else (a time-out, a close or garbage during
// the handshake, no common protocol version). Nothing is sent after a failed
// handshake.
std::unique_ptr<Transport> StartTls(std::unique_ptr<Transport> plain, const std::string& host,
                                    int seconds);

}  // namespace wrenmail
