/*
 * Keeps, for each calling thread, the Windows Sockets number of the last noted socket failure, and
 * turns such a number into a fixed English text. The platform files map errno and resolver codes
 * to these numbers and pass them to NoteWsaError. LastSocketError reads the number back.
 * SocketErrorText formats it into the thread's own buffer, so the pointer it returns stays good
 * until that thread formats again.
 */
#include "socket_error.h"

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

// Searched front to back, so if a number were listed twice, its first text would win.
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

}  // namespace

// Kept per thread, like the last message it ends up in. The platform's
// socket_error_*.cpp turns its own error numbers into these.
void NoteWsaError(int wsa_number) { ThisThread().last_socket_error = wsa_number; }

int LastSocketError() { return ThisThread().last_socket_error; }

const char* SocketErrorTextFor(int wsa_number, char* text, int size) {
  for (const SocketErrorName& name : kSocketErrorTexts) {
    if (name.wsa_number == wsa_number) {
      // snprintf cuts a long text to size - 1 characters and a NUL.
      std::snprintf(text, static_cast<size_t>(size), "%s", name.text);
      return text;
    }
  }
  // A number not in the table, such as 10009, comes out as "Winsock error 10009".
  std::snprintf(text, static_cast<size_t>(size), "Winsock error %d", wsa_number);
  return text;
}

const char* SocketErrorText() {
  ThreadState& thread = ThisThread();
  // sizeof gives the whole per-thread buffer, so the text always fits that thread's own storage.
  return SocketErrorTextFor(thread.last_socket_error, thread.socket_error_text,
                            sizeof thread.socket_error_text);
}

}  // namespace wrenmail
