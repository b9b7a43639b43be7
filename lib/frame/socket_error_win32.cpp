// Windows Sockets report their own numbers (WSAGetLastError), which the text
// table is keyed by; only the few conditions the shared code notes by errno
// (a bad argument, a time-out it measured itself, a file it could not read)
// need turning into them.
#include <winsock2.h>

#include <cerrno>

#include "socket_error.h"

namespace wrenmail {
namespace {

struct ErrnoMapping {
  int error_number;
  int wsa_number;
};

// The errno values of the C runtime that have a Windows Sockets twin.
const ErrnoMapping kErrnoToWsa[] = {
    {EINTR, WSAEINTR},         {EBADF, WSAEBADF},           {EACCES, WSAEACCES},
    {EFAULT, WSAEFAULT},       {EINVAL, WSAEINVAL},         {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},       {EWOULDBLOCK, WSAEWOULDBLOCK}, {EINPROGRESS, WSAEINPROGRESS},
    {ENOTSOCK, WSAENOTSOCK},   {EADDRNOTAVAIL, WSAEADDRNOTAVAIL}, {ENOMEM, WSAENOBUFS},
    {ENOBUFS, WSAENOBUFS},     {ECONNRESET, WSAECONNRESET}, {EPIPE, WSAECONNRESET},
    {ETIMEDOUT, WSAETIMEDOUT}, {ECONNREFUSED, WSAECONNREFUSED}, {ENOTCONN, WSAENOTCONN},
};

}  // namespace

void NoteSocketErrno(int error_number) {
  for (const ErrnoMapping& mapping : kErrnoToWsa) {
    if (mapping.error_number == error_number) {
      NoteWsaError(mapping.wsa_number);
      return;
    }
  }
  NoteWsaError(error_number);
}

// The resolver's numbers already are Windows Sockets numbers here
// (HOST_NOT_FOUND is WSAHOST_NOT_FOUND, 11001, and so on).
void NoteResolverError(int h_error) {
  NoteWsaError(h_error >= WSAHOST_NOT_FOUND && h_error <= WSANO_DATA ? h_error : WSAHOST_NOT_FOUND);
}

}  // namespace wrenmail
