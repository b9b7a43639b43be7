// BSD sockets: nothing to start, errno for the failures.
#include "net/socket_api.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "frame/socket_error.h"

namespace wrenmail::SocketApi {

// Runs the SocketApi calls over BSD sockets. Startup and the blocking-call hooks do nothing, waits
// are one-descriptor polls, and failures pass errno to NoteSocketErrno.
bool Start() { return true; }

void Stop() {}

int Poll(int socket, short events, int ms, short* seen) {
  pollfd waiting{socket, events, 0};
  const int result = ::poll(&waiting, 1, ms);
  *seen = result > 0 ? waiting.revents : 0;
  return result;
}

void NoteLastFailure() { NoteSocketErrno(errno); }

// A send under a send time-out fails with EAGAIN or EWOULDBLOCK once the limit passes, so that is
// noted as ETIMEDOUT.
void NoteSendFailure() { NoteSocketErrno(errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno); }

bool LastWasInterrupted() { return errno == EINTR; }

bool ConnectInProgress() { return errno == EINPROGRESS; }

void SetBlocking(int socket, bool blocking) {
  const int flags = ::fcntl(socket, F_GETFL, 0);
  // If F_GETFL fails, the mode stays as it was and nothing is noted.
  if (flags >= 0) ::fcntl(socket, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

bool SetOption(int socket, int level, int name, const void* value, int size) {
  if (::setsockopt(socket, level, name, value, static_cast<socklen_t>(size)) == 0) return true;
  NoteSocketErrno(errno);
  return false;
}

bool SetTimeout(int socket, int name, int seconds) {
  // A negative seconds becomes zero, which the socket reads as no limit.
  timeval limit{seconds > 0 ? seconds : 0, 0};
  return SetOption(socket, SOL_SOCKET, name, &limit, sizeof limit);
}

bool GetIntOption(int socket, int level, int name, int* value) {
  socklen_t size = sizeof *value;
  // Unlike SetOption, a failure here is not noted.
  return ::getsockopt(socket, level, name, value, &size) == 0;
}

bool Close(int socket) {
  if (::close(socket) == 0) return true;
  NoteSocketErrno(errno);
  return false;
}

// With MSG_NOSIGNAL, a send to a closed peer fails with EPIPE instead of raising SIGPIPE.
int SendFlags() { return MSG_NOSIGNAL; }

bool BlockingCallInProgress() { return false; }

void CancelBlockingCall() {}

}  // namespace wrenmail::SocketApi
