// Windows Sockets. The library asks for version 1.1 and works with nothing
// else; every failure is the number WSAGetLastError gives, which the
// message table's texts are keyed by. select stands in for poll: WSAPoll
// refuses POLLPRI, and Windows reports a failed non-blocking connect only
// in the exception set, never as writable.
#include "net/socket_api.h"

#include "frame/socket_error.h"

namespace wrenmail::SocketApi {
namespace {

// A SOCKET fits the int the sessions keep: Windows hands out small numbers.
SOCKET AsSocket(int socket) { return static_cast<SOCKET>(static_cast<INT_PTR>(socket)); }

}  // namespace

bool Start() {
  WSADATA data{};
  if (::WSAStartup(MAKEWORD(1, 1), &data) != 0) return false;
  if (LOBYTE(data.wVersion) != 1 || HIBYTE(data.wVersion) != 1) {
    ::WSACleanup();
    return false;
  }
  return true;
}

void Stop() { ::WSACleanup(); }

int Poll(int socket, short events, int ms, short* seen) {
  *seen = 0;
  fd_set readable;
  fd_set writable;
  fd_set exceptional;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&exceptional);
  const SOCKET handle = AsSocket(socket);
  if ((events & POLLIN) != 0) FD_SET(handle, &readable);
  if ((events & POLLOUT) != 0) FD_SET(handle, &writable);
  FD_SET(handle, &exceptional);
  timeval limit{ms / 1000, (ms % 1000) * 1000};
  const int result = ::select(0, &readable, &writable, &exceptional, ms < 0 ? nullptr : &limit);
  if (result <= 0) return result;
  if (FD_ISSET(handle, &readable)) *seen |= POLLIN;
  if (FD_ISSET(handle, &writable)) *seen |= POLLOUT;
  // Out-of-band data, or (while connecting) the connect failed.
  if (FD_ISSET(handle, &exceptional)) *seen |= (events & POLLOUT) != 0 ? POLLERR : POLLPRI;
  return *seen != 0 ? 1 : 0;
}

void NoteLastFailure() { NoteWsaError(::WSAGetLastError()); }

void NoteSendFailure() {
  const int error = ::WSAGetLastError();
  NoteWsaError(error == WSAEWOULDBLOCK ? WSAETIMEDOUT : error);
}

bool LastWasInterrupted() { return ::WSAGetLastError() == WSAEINTR; }

bool ConnectInProgress() { return ::WSAGetLastError() == WSAEWOULDBLOCK; }

void SetBlocking(int socket, bool blocking) {
  u_long non_blocking = blocking ? 0 : 1;
  ::ioctlsocket(AsSocket(socket), FIONBIO, &non_blocking);
}

bool SetOption(int socket, int level, int name, const void* value, int size) {
  if (::setsockopt(AsSocket(socket), level, name, static_cast<const char*>(value), size) == 0) return true;
  NoteLastFailure();
  return false;
}

// Windows takes the time-out as a DWORD of milliseconds, not a timeval.
bool SetTimeout(int socket, int name, int seconds) {
  const DWORD ms = seconds > 0 ? static_cast<DWORD>(seconds) * 1000 : 0;
  return SetOption(socket, SOL_SOCKET, name, &ms, sizeof ms);
}

bool GetIntOption(int socket, int level, int name, int* value) {
  int size = sizeof *value;
  return ::getsockopt(AsSocket(socket), level, name, reinterpret_cast<char*>(value), &size) == 0;
}

bool Close(int socket) {
  if (::closesocket(AsSocket(socket)) == 0) return true;
  NoteLastFailure();
  return false;
}

// Windows never raises a signal for a closed peer.
int SendFlags() { return 0; }

bool BlockingCallInProgress() { return ::WSAIsBlocking() != FALSE; }

void CancelBlockingCall() { ::WSACancelBlockingCall(); }

}  // namespace wrenmail::SocketApi
