#include "pop3/pop3_sessions.h"

#include <memory>

#include "frame/frame.h"
#include "frame/messages.h"

namespace wrenmail {

namespace {

// Made on first use and released by the unload hook, never by static
// destructors, which may already have run when the hook destroys the sessions.
SessionList<CPop3>* g_sessions = nullptr;

}  // namespace

SessionList<CPop3>& Pop3Sessions() {
  if (g_sessions == nullptr) g_sessions = new SessionList<CPop3>();
  return *g_sessions;
}

void DestroyPop3Sessions() {
  delete g_sessions;  // destroys every session (and its message file) from the head on
  g_sessions = nullptr;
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
