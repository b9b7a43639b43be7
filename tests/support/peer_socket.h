// The few socket calls of the test helpers that differ between POSIX and
// Windows Sockets, behind one face, so that the scripted peer, the hostile
// peer and the fixed-port listener read the same on both. accept, connect,
// recv and send keep their own names; a socket is an int on both.
//
// The library has a face of its own for the same differences (SocketApi);
// the peers stay off it on purpose: they are the ground the library's socket
// layer is tested on, and a fault there must not be shared by both ends.
#pragma once

#include <string>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace wrenmail::test::PeerSocket {

// Readies the platform's sockets for the helpers (once per program; the
// library's own start is not relied on). Nothing to do on POSIX.
void Start();

// A listening socket on 127.0.0.1 (or ::1) at port, 0 for a free one the
// system picks; -1 with why. bound_port gets the port it listens on. A fixed
// port is taken with SO_REUSEADDR, so an earlier test's close does not hold it.
int ListenOnLoopback(int port, bool ipv6, int backlog, int* bound_port, std::string* why);

// Waits up to ms for the socket to be readable: 1 readable (or closed),
// 0 time-out, -1 error.
int WaitReadable(int socket, int ms);

// Waits up to ms for room to send: 1 ready, 0 time-out, -1 error.
int WaitWritable(int socket, int ms);

// Makes calls on the socket return at once instead of waiting.
void SetNonBlocking(int socket);
// Whether the last socket call failed only because it would have waited
// (or was interrupted), so that it may be made again.
bool WouldBlock();

// Flags for send: never raise SIGPIPE where the platform would.
int SendFlags();

// SO_RCVTIMEO and SO_SNDTIMEO in milliseconds, each platform's value type.
void SetTimeouts(int socket, int ms);

// The socket's SO_RCVTIMEO in milliseconds.
int ReceiveTimeoutMs(int socket);

// Makes the next close a reset (linger on, time 0).
void ResetOnClose(int socket);

void Close(int socket);

// The last socket call's failure, as text.
std::string LastError();

}  // namespace wrenmail::test::PeerSocket
