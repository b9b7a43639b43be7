#include "smtp/smtp_sessions.h"

#include <memory>

#include "frame/frame.h"
#include "frame/messages.h"
#include "smtp/line_break.h"

namespace wrenmail {

namespace {

// Made on first use and released by the unload hook, never by static
// destructors, which may already have run when the hook destroys the
// sessions.
SessionList<CSmtp>* g_sessions = nullptr;

}  // namespace

SessionList<CSmtp>& SmtpSessions() {
  if (g_sessions == nullptr) g_sessions = new SessionList<CSmtp>();
  return *g_sessions;
}

void DestroySmtpSessions() {
  delete g_sessions;  // destroys every session from the head on
  g_sessions = nullptr;
}

int LoginSmtp(const char* host, const int* port, const char* full_name, const char* user,
              const char* domain) {
  ClearLastMsg();
  full_name = TextOrEmpty(full_name);
  user = TextOrEmpty(user);
  domain = TextOrEmpty(domain);
  // These texts go into HELO, MAIL FROM and the From header line.
  if (RefuseLineBreak(full_name, full_name) || RefuseLineBreak(user, user) ||
      RefuseLineBreak(domain, domain)) {
    return -1;
  }
  auto session = std::make_unique<CSmtp>(full_name, user, domain);
  const int result = port != nullptr ? session->Connect(host, *port) : session->Connect(host);
  if (result != 0) {
    if (session->connected()) session->Disconnect();
    SetLastMsg(kE2104);
    return -1;
  }
  return AdmitSession(SmtpSessions(), std::move(session));
}

int QuitSmtp(int handle) { return QuitSession(SmtpSessions(), handle); }

}  // namespace wrenmail
