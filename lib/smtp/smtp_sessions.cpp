#include "smtp/smtp_sessions.h"

#include <atomic>
#include <memory>

#include "frame/frame.h"
#include "frame/messages.h"
#include "smtp/line_break.h"

namespace wrenmail {

namespace {

// Made on first use and released by the unload hook, never by static
// destructors, which may already have run when the hook destroys the
// sessions.
// Atomic, since the first calls of several threads may race to make it.
std::atomic<SessionList<CSmtp>*> g_sessions{nullptr};

}  // namespace

SessionList<CSmtp>& SmtpSessions() {
  SessionList<CSmtp>* list = g_sessions.load(std::memory_order_acquire);
  if (list != nullptr) return *list;
  auto fresh = std::make_unique<SessionList<CSmtp>>();
  if (g_sessions.compare_exchange_strong(list, fresh.get(), std::memory_order_acq_rel)) return *fresh.release();
  return *list;  // another thread made it first
}

void DestroySmtpSessions() {
  delete g_sessions.exchange(nullptr, std::memory_order_acq_rel);  // destroys every session from the head on
}

namespace {

// A session ready for its login, or nullptr (E2004) when a text would break
// into a command or header line.
std::unique_ptr<CSmtp> NewSmtpSession(const char* full_name, const char* user, const char* domain) {
  full_name = TextOrEmpty(full_name);
  user = TextOrEmpty(user);
  domain = TextOrEmpty(domain);
  // These texts go into HELO, MAIL FROM and the From header line.
  if (RefuseLineBreak(full_name, full_name) || RefuseLineBreak(user, user) ||
      RefuseLineBreak(domain, domain)) {
    return nullptr;
  }
  return std::make_unique<CSmtp>(full_name, user, domain);
}

template <class Login>
int AdmitOrRefuse(std::unique_ptr<CSmtp> session, Login&& login) {
  if (login(*session) != 0) {
    if (session->connected()) session->Disconnect();
    SetLastMsg(kE2104);
    return -1;
  }
  return AdmitSession(SmtpSessions(), std::move(session));
}

}  // namespace

int LoginSmtp(const char* host, const int* port, const char* full_name, const char* user,
              const char* domain) {
  ClearLastMsg();
  std::unique_ptr<CSmtp> session = NewSmtpSession(full_name, user, domain);
  if (session == nullptr) return -1;
  return AdmitOrRefuse(std::move(session), [&](CSmtp& s) {
    return port != nullptr ? s.Connect(host, *port) : s.Connect(host);
  });
}

int LoginSmtpSecure(const char* host, int port, int security, const char* full_name,
                    const char* user, const char* domain, const char* auth_user,
                    const char* auth_secret, const char* mechanism) {
  ClearLastMsg();
  std::unique_ptr<CSmtp> session = NewSmtpSession(full_name, user, domain);
  if (session == nullptr) return -1;
  return AdmitOrRefuse(std::move(session), [&](CSmtp& s) {
    return s.ConnectSecure(host, port, security, auth_user, auth_secret, mechanism);
  });
}

int QuitSmtp(int handle) { return QuitSession(SmtpSessions(), handle); }

}  // namespace wrenmail
