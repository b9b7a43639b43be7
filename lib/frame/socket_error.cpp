#include "socket_error.h"

#include <netdb.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "library_state.h"

namespace wrenmail {
namespace {

struct SocketErrorName {
  int wsa_number;
  const char* text;
};

const SocketErrorName kSocketErrorTexts[] = {
    {10004, "Blocking call cancelled"},
    {10022, "Winsock version specified is not supported"},
    {10024, "No more file descriptors available"},
    {10035, "Operation would block a non-blocking socket"},
    {10036, "Blocking operation in progress"},
    {10038, "Descriptor is not a socket"},
    {10041, "Specified protocol is the wrong type for this socket"},
    {10043, "Specified protocol not supported"},
    {10044, "Socket type is not supported in this address family"},
    {10047, "Address family not supported"},
    {10048, "Address already in use"},
    {10049, "Address not available"},
    {10050, "The network subsystem has failed"},
    {10053, "Connection aborted"},
    {10054, "Connection reset"},
    {10055, "No buffer space available"},
    {10057, "Not connected"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10064, "Host is down"},
    {10065, "Host is unreachable"},
    {10091, "Network subsystem is unusable"},
    {10092, "The version of Windows Sockets API support is not supported"},
    {10093, "WSAStartup not initialized"},
    {11001, "Authoritative Answer Host not found"},
    {11002, "Non-Authoritative Host not found, or SERVERFAIL"},
    {11003, "Non recoverable errors, FORMERR, REFUSED, NOTIMP"},
    {11004, "Valid name, no data record of requested type"},
};

struct ErrnoMapping {
  int error_number;
  int wsa_number;
};

// POSIX conditions matched to the Windows Sockets number of the same meaning.
// Conditions with a Windows number outside the text table still map, so the
// report names the number a Windows build would have given.
const ErrnoMapping kErrnoToWsa[] = {
    {EINTR, 10004},        {EBADF, 10009},          {EACCES, 10013},
    {EFAULT, 10014},       {EINVAL, 10022},         {EMFILE, 10024},
    {ENFILE, 10024},       {EWOULDBLOCK, 10035},    {EINPROGRESS, 10036},
    {EALREADY, 10037},     {ENOTSOCK, 10038},       {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},     {EPROTOTYPE, 10041},     {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046}, {EAFNOSUPPORT, 10047},   {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},      {ENETUNREACH, 10051},
    {ENETRESET, 10052},    {ECONNABORTED, 10053},   {ECONNRESET, 10054},
    {EPIPE, 10054},        {ENOBUFS, 10055},        {ENOMEM, 10055},
    {EISCONN, 10056},      {ENOTCONN, 10057},       {ESHUTDOWN, 10058},
    {ETIMEDOUT, 10060},    {ECONNREFUSED, 10061},   {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},
};

int WsaFromErrno(int error_number) {
  for (const ErrnoMapping& mapping : kErrnoToWsa) {
    if (mapping.error_number == error_number) return mapping.wsa_number;
  }
  // No Windows counterpart: the platform's own number goes into the text.
  return error_number;
}

int WsaFromResolver(int h_error) {
  switch (h_error) {
    case HOST_NOT_FOUND: return 11001;
    case TRY_AGAIN: return 11002;
    case NO_RECOVERY: return 11003;
    case NO_DATA: return 11004;
    default: return 11001;
  }
}

}  // namespace

// Kept per thread, like the last message it ends up in.
void NoteSocketErrno(int error_number) { ThisThread().last_socket_error = WsaFromErrno(error_number); }

void NoteResolverError(int h_error) { ThisThread().last_socket_error = WsaFromResolver(h_error); }

int LastSocketError() { return ThisThread().last_socket_error; }

const char* SocketErrorTextFor(int wsa_number, char* text, int size) {
  for (const SocketErrorName& name : kSocketErrorTexts) {
    if (name.wsa_number == wsa_number) {
      std::snprintf(text, static_cast<size_t>(size), "%s", name.text);
      return text;
    }
  }
  std::snprintf(text, static_cast<size_t>(size), "Winsock error %d", wsa_number);
  return text;
}

const char* SocketErrorText() {
  ThreadState& thread = ThisThread();
  return SocketErrorTextFor(thread.last_socket_error, thread.socket_error_text,
                            sizeof thread.socket_error_text);
}

}  // namespace wrenmail
