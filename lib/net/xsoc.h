// The library's only contact with the network: one TCP connection (IPv6 or
// IPv4) per session, timed waits, receives into a caller's buffer, whole-buffer sends.
// The layer keeps no state; the sessions hold the socket. It sets the last
// message only where a connection cannot be made, and writes "Xsoc:" lines
// through the socket trace.
#pragma once

#include "net/socket_api.h"

#include <cstddef>
#include <vector>

namespace wrenmail::Xsoc {

inline constexpr int kNoSocket = -1;

using Addresses = std::vector<sockaddr_storage>;

// A connected socket to host (a name, or an IPv4 or IPv6 literal, the latter
// also in brackets) and port, or -1 with E2414, E2401, E2402 or E2411 set.
// A name's addresses are tried in the resolver's order until one connects;
// all of them together wait at most the library's default time-out, and the
// message names the last failure.
int Connect(const char* host, int port);

// The connecting part of Connect over addresses already resolved (their
// ports are ignored); host only names the target in the message.
int ConnectToAny(const char* host, const Addresses& addresses, int port);

// The port of a service from the services database ("tcp"), else the default.
int ServicePort(const char* service, int default_port);

// Receive and send time-outs of the socket (0: none). Failures are only traced.
void SetRecvTimeout(int socket, int seconds);
void SetSendTimeout(int socket, int seconds);

// Greater than 0 when the socket is readable (or has an exception
// condition), -1 on time-out or error.
int waitonread(int socket, int seconds);
// Greater than 0 when writable (or exception), 0 on time-out, -1 on error.
int waitonwrite(int socket, int seconds);

// Bytes received, 0 on time-out or when the peer closed, -1 on error. A
// positive seconds waits for data first; otherwise the receive is made at once.
int recv(int socket, char* buffer, int length, int seconds);

// length when every byte went out, else -1. Never raises SIGPIPE.
int send(int socket, const char* data, int length);
// As send, after waiting at most seconds for the socket to take data.
int waitsend(int socket, const char* data, int length, int seconds);

// Whether the socket's peer is a loopback address (127.0.0.0/8, ::1, or
// an IPv4 loopback address mapped into IPv6).
bool PeerIsLoopback(int socket);

// Closes the socket; false (with the error noted) when the close failed.
bool Close(int socket);

// Whether a blocking socket call is in progress on this thread (only where
// the platform lets a host's hook run inside one), and its cancel.
bool BlockingCallInProgress();
void CancelBlockingCall();

}  // namespace wrenmail::Xsoc
