// The one frame file that sees both session families: unloading must destroy
// the POP3 sessions before the SMTP ones, and close the trace last so that its
// final "Trace off" record follows everything the sessions wrote.
#include "lifecycle.h"

#include <cstdio>

#include "handles.h"
#include "library_state.h"
#include "meter/meter_class.h"
#include "net/tls_context.h"
#include "pop3/pop3_sessions.h"
#include "smtp/smtp_sessions.h"
#include "trace.h"

namespace wrenmail {

bool LibraryStart() {
  // POSIX sockets need no start-up; there is no version to negotiate.
  if (!RegisterMeterClass()) {
    std::fputs("Register Control Class failed.\n", stderr);
    return false;
  }
  State();  // defaults and the temporary directory are in place from here on
  return true;
}

void LibraryStop() {
  UnregisterMeterClass();
  DestroyPop3Sessions();
  DestroySmtpSessions();
  ReleaseTls();  // after the sessions, whose connections use it
  CloseTrace();
  ReleaseHandleRegistry();
  ReleaseState();
}

namespace {

__attribute__((constructor)) void OnLoad() { LibraryStart(); }
__attribute__((destructor)) void OnUnload() { LibraryStop(); }

}  // namespace

}  // namespace wrenmail
