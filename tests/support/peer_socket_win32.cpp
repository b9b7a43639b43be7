// Windows Sockets for the test helpers. They ask for 2.2 on their own: the
// library's start asks for 1.1 and runs only when the DLL loads, while the
// tests link the library's objects into the program.
#include "peer_socket.h"

namespace wrenmail::test::PeerSocket {

void Start() {
  // The static local makes WSAStartup run once per program; its result is kept only so that the
  // call happens exactly that once.
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

int WaitReadable(int socket, int ms) {
  // POLLRDNORM and POLLWRNORM are the events WSAPoll takes for plain reads and writes, and
  // SOCKET_ERROR maps to -1, so callers get the same three results as on POSIX.
  WSAPOLLFD waiting{static_cast<SOCKET>(socket), POLLRDNORM, 0};
  const int ready = ::WSAPoll(&waiting, 1, ms);
  return ready == SOCKET_ERROR ? -1 : ready;
}

int WaitWritable(int socket, int ms) {
  WSAPOLLFD waiting{static_cast<SOCKET>(socket), POLLWRNORM, 0};
  const int ready = ::WSAPoll(&waiting, 1, ms);
  return ready == SOCKET_ERROR ? -1 : ready;
}

void SetNonBlocking(int socket) {
  u_long on = 1;
  ::ioctlsocket(static_cast<SOCKET>(socket), FIONBIO, &on);
}

bool WouldBlock() {
  // The error is read once into a local, because the next Windows Sockets call may replace it.
  const int error = ::WSAGetLastError();
  return error == WSAEWOULDBLOCK || error == WSAEINTR;
}

// Windows Sockets raise no SIGPIPE, so send needs no extra flag here.
int SendFlags() { return 0; }

void SetTimeouts(int socket, int ms) {
  // Windows takes these time-outs as a DWORD count of milliseconds, so ms passes through
  // unconverted, and ReceiveTimeoutMs reads the same number back.
  const DWORD limit = static_cast<DWORD>(ms);
  ::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_RCVTIMEO,
               reinterpret_cast<const char*>(&limit), sizeof limit);
  ::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_SNDTIMEO,
               reinterpret_cast<const char*>(&limit), sizeof limit);
}

int ReceiveTimeoutMs(int socket) {
  DWORD limit = 0;
  int size = sizeof limit;
  ::getsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&limit), &size);
  return static_cast<int>(limit);
}

void ResetOnClose(int socket) {
  const linger abort_now{1, 0};
  ::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_LINGER,
               reinterpret_cast<const char*>(&abort_now), sizeof abort_now);
}

void Close(int socket) { ::closesocket(static_cast<SOCKET>(socket)); }

std::string LastError() { return "Windows Sockets error " + std::to_string(::WSAGetLastError()); }

}  // namespace wrenmail::test::PeerSocket
