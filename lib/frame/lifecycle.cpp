// The one frame file that sees both session families: unloading must destroy
// the POP3 sessions before the SMTP ones, and close the trace last so that its
// final "Trace off" record follows everything the sessions wrote.
#include "lifecycle.h"

#include "handles.h"
#include "host_prompts.h"
#include "library_state.h"
#include "meter/meter_class.h"
#include "net/socket_api.h"
#include "net/tls_context.h"
#include "pop3/pop3_sessions.h"
#include "smtp/smtp_sessions.h"
#include "trace.h"

namespace wrenmail {

bool LibraryStart() {
  if (!SocketApi::Start()) {
    ShowLoadFailure("Windows sockets initialization failed.");
    return false;
  }
  if (!RegisterMeterClass()) {
    ShowLoadFailure("Register Control Class failed.");
    SocketApi::Stop();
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
  SocketApi::Stop();  // last: every connection is closed by now
}

}  // namespace wrenmail
