// The common frame around every exported function: nothing thrown and no
// memory allocated by us crosses the C interface, the last message is cleared
// on entry, and a handle is checked before any session code runs.
#pragma once

#include <memory>
#include <new>
#include <utility>

#include "library_state.h"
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
// The outermost call of a thread also fixes the settings it works with.
template <class Body>
int Guarded(Body&& body, int failed = -1) noexcept {
  try {
    OperationScope operation;
    return std::forward<Body>(body)();
  } catch (const std::bad_alloc&) {
    SetLastMsg(kS2003);
  } catch (...) {
    SetLastMsg(kE0300);
  }
  return failed;
}

// Names the session the calling thread works on for its trace records, and
// puts back the one before when the call returns (calls may nest through a
// display callback).
class TracedSession {
 public:
  explicit TracedSession(int handle) : previous_(ThisThread().session_handle) {
    ThisThread().session_handle = handle;
  }
  ~TracedSession() { ThisThread().session_handle = previous_; }
  TracedSession(const TracedSession&) = delete;
  TracedSession& operator=(const TracedSession&) = delete;

 private:
  int previous_;
};

// Steps 2 and 3 of the frame: the session a claim gave this call, or the
// reason it gave none. A session another call is still running on is
// refused, whether that call is another thread's or this thread's own,
// reached again from a display callback.
template <class Session>
typename SessionList<Session>::Entry* ClaimedOrReported(typename SessionList<Session>::ClaimOutcome outcome,
                                                       typename SessionList<Session>::Entry* entry) {
  using Outcome = typename SessionList<Session>::ClaimOutcome;
  switch (outcome) {
    case Outcome::kClaimed: return entry;
    case Outcome::kEmpty: SetLastMsg(kE2000); break;
    case Outcome::kUnknown: SetLastMsg(kE1200); break;
    case Outcome::kBusyHere:
    case Outcome::kBusyElsewhere: SetLastMsg(kE2013); break;
  }
  return nullptr;
}

// Holds a claimed session for the length of one call. A display callback runs
// inside a transfer and may call back into the library on the same thread: a
// call on the busy session is refused, and a quit is kept until the running
// call returns, since the session must not be destroyed under it.
template <class Session>
class BusySession {
 public:
  BusySession(SessionList<Session>& list, typename SessionList<Session>::Entry& entry, bool remove)
      : list_(list), entry_(entry), remove_(remove) {}
  ~BusySession() { list_.Release(entry_, remove_); }
  BusySession(const BusySession&) = delete;
  BusySession& operator=(const BusySession&) = delete;

 private:
  SessionList<Session>& list_;
  typename SessionList<Session>::Entry& entry_;
  bool remove_;
};

// The rest of the frame once the session is claimed: the chosen reply steps
// around op(session); with remove set, the session is destroyed and its
// handle released when op returns, before any other call can claim it.
template <class Session, class Operation>
int RunOnClaimed(SessionList<Session>& list, typename SessionList<Session>::Entry& entry, unsigned steps,
                 bool remove, Operation&& op) {
  BusySession<Session> busy(list, entry, remove);
  TracedSession traced(entry.handle);
  Session& session = *entry.session;
  if (steps & kClearReply) session.ClearReply();
  const int result = op(session);
  if (steps & kReportReply) session.ReportReply();
  return result;
}

// The whole frame of a session operation: clear the last message, claim the
// session, run the chosen reply steps around op(session) and return its result.
template <class Session, class Operation>
int RunSession(SessionList<Session>& list, int handle, unsigned steps, Operation&& op) noexcept {
  return Guarded([&]() -> int {
    ClearLastMsg();
    typename SessionList<Session>::Entry* entry = nullptr;
    const auto outcome = list.Claim(handle, entry);
    entry = ClaimedOrReported<Session>(outcome, entry);
    if (entry == nullptr) return -1;
    return RunOnClaimed(list, *entry, steps, false, op);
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
// call on it on the same thread (a display callback) stops its transfer at
// the next block; the session goes when that call returns. A quit while
// another thread's call runs on the session is refused (E2013) like any
// other call.
template <class Session>
int QuitSession(SessionList<Session>& list, int handle) noexcept {
  using Outcome = typename SessionList<Session>::ClaimOutcome;
  return Guarded([&]() -> int {
    ClearLastMsg();
    typename SessionList<Session>::Entry* entry = nullptr;
    const Outcome outcome = list.Claim(handle, entry);
    if (outcome == Outcome::kBusyHere) {
      list.DeferQuit(*entry);
      entry->session->StopTransfer();
      SetLastMsg(kI2304);
      return 0;
    }
    entry = ClaimedOrReported<Session>(outcome, entry);
    if (entry == nullptr) return -1;
    return RunOnClaimed(list, *entry, kReplySteps, true, [](Session& s) { return s.Quit(); });
  });
}

// A successful login: the new session joins the head of its list, and its
// greeting and login replies become the last message unless one is set.
template <class Session>
int AdmitSession(SessionList<Session>& list, std::unique_ptr<Session> session) {
  // Reported before the session joins the list: from then on another
  // thread may claim it.
  session->ReportReply();
  return list.Insert(std::move(session));
}

}  // namespace wrenmail
