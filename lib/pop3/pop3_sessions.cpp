#include "pop3/pop3_sessions.h"

#include <atomic>
#include <memory>

#include "frame/frame.h"
#include "frame/messages.h"

namespace wrenmail {

namespace {

// Made on first use and released by the unload hook, never by static
// destructors, which may already have run when the hook destroys the sessions.
// Atomic, since the first calls of several threads may race to make it.
std::atomic<SessionList<CPop3>*> g_sessions{nullptr};

}  // namespace

SessionList<CPop3>& Pop3Sessions() {
  SessionList<CPop3>* list = g_sessions.load(std::memory_order_acquire);
  if (list != nullptr) return *list;
  auto fresh = std::make_unique<SessionList<CPop3>>();
  if (g_sessions.compare_exchange_strong(list, fresh.get(), std::memory_order_acq_rel)) return *fresh.release();
  return *list;  // another thread made it first
}

void DestroyPop3Sessions() {
  delete g_sessions.exchange(nullptr, std::memory_order_acq_rel);  // destroys every session (and its message file) from the head on
}

int NewPop3Handle() {
  ClearLastMsg();
  return Pop3Sessions().Insert(std::make_unique<CPop3>());
}

int LoginPop3(const char* host, const char* user, const char* password) {
  ClearLastMsg();
  auto session = std::make_unique<CPop3>();
  if (session->Login(host, user, password) != 0) {
    SetLastMsg(kE2104);
    return -1;
  }
  return AdmitSession(Pop3Sessions(), std::move(session));
}

// Whatever QUIT gave, the session and its message file end here.
int QuitPop3(int handle) { return QuitSession(Pop3Sessions(), handle); }

}  // namespace wrenmail
