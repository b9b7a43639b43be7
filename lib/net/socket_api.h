// The few places where the socket calls of POSIX and of Windows Sockets
// differ, behind one face, so that Xsoc reads the same on both. Everything
// else Xsoc uses (socket, connect, recv, send, getsockopt, the address
// conversions and lookups) has the same name and meaning on both.
#pragma once

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#endif

namespace wrenmail::SocketApi {

// Starts the platform's sockets: Windows Sockets 1.1 asked for, any other
// version the platform offers refused. Nothing to do on POSIX.
bool Start();
// Ends what Start began (at unload).
void Stop();

// One socket's wait as poll does it: events POLLIN, POLLOUT, POLLPRI; ms < 0
// waits without limit. The count of ready sockets, 0 on time-out, -1 on
// error (not noted: the caller decides). A failed connect counts as POLLERR.
int Poll(int socket, short events, int ms, short* seen);

// Notes the failure of the last socket call for SocketErrorText.
void NoteLastFailure();
// Notes a send that failed; a send that would block ran out of its
// time-out, and is noted as a time-out.
void NoteSendFailure();
// Whether the last socket call was interrupted by a signal and may be made again.
bool LastWasInterrupted();
// Whether the last connect on a non-blocking socket is still under way.
bool ConnectInProgress();

// Switches the socket between blocking and non-blocking; the old mode is
// the caller's to remember (both platforms start blocking).
void SetBlocking(int socket, bool blocking);

// setsockopt with the platform's value type; false with the failure noted.
bool SetOption(int socket, int level, int name, const void* value, int size);
// SO_RCVTIMEO or SO_SNDTIMEO in whole seconds (0: none); false with the
// failure noted.
bool SetTimeout(int socket, int name, int seconds);
// getsockopt of one int.
bool GetIntOption(int socket, int level, int name, int* value);

// Closes the socket; false with the failure noted.
bool Close(int socket);

// Windows Sockets 1.1 lets a host's blocking hook run while a blocking call
// waits, and that hook may end the session: the call in progress on this
// thread must be cancelled before its socket goes. POSIX has no such call.
bool BlockingCallInProgress();
void CancelBlockingCall();

// Flags for send: never raise SIGPIPE where the platform would.
int SendFlags();

}  // namespace wrenmail::SocketApi
