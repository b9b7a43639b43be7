// POSIX error conditions turned into the Windows Sockets numbers of the same
// meaning.
#include <netdb.h>

#include <cerrno>

#include "socket_error.h"

namespace wrenmail {
namespace {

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

void NoteSocketErrno(int error_number) { NoteWsaError(WsaFromErrno(error_number)); }

void NoteResolverError(int h_error) { NoteWsaError(WsaFromResolver(h_error)); }

}  // namespace wrenmail
