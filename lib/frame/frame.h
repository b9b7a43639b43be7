// The common frame around every exported function: nothing thrown and no
// memory allocated by us crosses the C interface, the last message is cleared
// on entry, and a handle is checked before any session code runs.
#pragma once

#include <memory>
#include <new>
#include <utility>

#include "messages.h"
#include "session_list.h"

namespace wrenmail {

// Which of the optional frame steps an operation runs around itself.
enum FrameSteps : unsigned {
  kNoReplySteps = 0,
  kClearReply = 1u << 0,   // reply code 0, reply text empty, before the operation
  kReportReply = 1u << 1,  // the reply text becomes I2105 when nothing else was said
  kReplySteps = kClearReply | kReportReply,
};

// Runs body() and turns anything it throws into a last message and failed.
template <class Body>
int Guarded(Body&& body, int failed = -1) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::bad_alloc&) {
    SetLastMsg(kS2003);
  } catch (...) {
    SetLastMsg(kE0300);
  }
  return failed;
}

// Steps 2 and 3 of the frame: the session behind handle, or a reported failure.
template <class Session>
typename SessionList<Session>::Entry* FindSessionEntry(const SessionList<Session>& list, int handle) {
  if (list.Empty()) {
    SetLastMsg(kE2000);
    return nullptr;
  }
  auto* entry = list.FindEntry(handle);
  if (entry == nullptr) SetLastMsg(kE1200);
  return entry;
}

template <class Session>
Session* FindSession(const SessionList<Session>& list, int handle) {
  auto* entry = FindSessionEntry(list, handle);
  return entry != nullptr ? entry->session.get() : nullptr;
}

// Marks a session busy for the length of one call. A display callback runs
// inside a transfer and may call back into the library: a call on the busy
// session is refused, and a quit is kept until the running call returns,
// since the session must not be destroyed under it.
template <class Session>
class BusySession {
 public:
  BusySession(SessionList<Session>& list, typename SessionList<Session>::Entry& entry)
      : list_(list), entry_(entry), handle_(entry.handle) {
    entry_.busy = true;
  }
  ~BusySession() {
    entry_.busy = false;
    if (entry_.quit_pending) list_.Remove(handle_);
  }
  BusySession(const BusySession&) = delete;
  BusySession& operator=(const BusySession&) = delete;

 private:
  SessionList<Session>& list_;
  typename SessionList<Session>::Entry& entry_;
  int handle_;
};

// The whole frame of a session operation: clear the last message, find the
// session, run the chosen reply steps around op(session) and return its result.
template <class Session, class Operation>
int RunSession(SessionList<Session>& list, int handle, unsigned steps, Operation&& op) noexcept {
  return Guarded([&]() -> int {
    ClearLastMsg();
    auto* entry = FindSessionEntry(list, handle);
    if (entry == nullptr) return -1;
    if (entry->busy) {
      SetLastMsg(kE2013);
      return -1;
    }
    BusySession<Session> busy(list, *entry);
    Session& session = *entry->session;
    if (steps & kClearReply) session.ClearReply();
    const int result = op(session);
    if (steps & kReportReply) session.ReportReply();
    return result;
  });
}

// A function that reads a value back: steps 1 to 3 only, no message clearing
// beyond step 1, no reply steps.
template <class Session, class Operation>
int ReadSession(SessionList<Session>& list, int handle, Operation&& op) noexcept {
  return RunSession(list, handle, kNoReplySteps, std::forward<Operation>(op));
}

// The end of a session: the frame around its Quit, then, whatever Quit gave,
// the session is destroyed and its handle released. A handle the list does
// not hold (E2000, E1200) removes nothing. Quitting a session from inside a
// call on it (a display callback) stops its transfer at the next block; the
// session goes when that call returns.
template <class Session>
int QuitSession(SessionList<Session>& list, int handle) noexcept {
  const int deferred = Guarded([&]() -> int {
    auto* entry = list.FindEntry(handle);
    if (entry == nullptr || !entry->busy) return 0;
    ClearLastMsg();
    entry->quit_pending = true;
    entry->session->StopTransfer();
    SetLastMsg(kI2304);
    return 1;
  });
  if (deferred != 0) return deferred > 0 ? 0 : -1;
  const int result = RunSession(list, handle, kReplySteps, [](Session& s) { return s.Quit(); });
  list.Remove(handle);
  return result;
}

// A successful login: the new session joins the head of its list, and its
// greeting and login replies become the last message unless one is set.
template <class Session>
int AdmitSession(SessionList<Session>& list, std::unique_ptr<Session> session) {
  Session& kept = *session;
  const int handle = list.Insert(std::move(session));
  kept.ReportReply();
  return handle;
}

}  // namespace wrenmail
