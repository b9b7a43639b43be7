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
Session* FindSession(const SessionList<Session>& list, int handle) {
  if (list.Empty()) {
    SetLastMsg(kE2000);
    return nullptr;
  }
  Session* session = list.Find(handle);
  if (session == nullptr) SetLastMsg(kE1200);
  return session;
}

// The whole frame of a session operation: clear the last message, find the
// session, run the chosen reply steps around op(session) and return its result.
template <class Session, class Operation>
int RunSession(SessionList<Session>& list, int handle, unsigned steps, Operation&& op) noexcept {
  return Guarded([&]() -> int {
    ClearLastMsg();
    Session* session = FindSession(list, handle);
    if (session == nullptr) return -1;
    if (steps & kClearReply) session->ClearReply();
    const int result = op(*session);
    if (steps & kReportReply) session->ReportReply();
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
// not hold (E2000, E1200) removes nothing.
template <class Session>
int QuitSession(SessionList<Session>& list, int handle) noexcept {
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
