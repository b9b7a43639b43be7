// A list that owns the sessions of one protocol family. New entries go to the
// head; the order matters only for the order of destruction at unload.
//
// Any number of threads use the list at once. Its lock is held only while
// entries are looked up, claimed, added or taken out, never while a session
// works, so a slow server holds up no other session. A session is claimed by
// one call at a time (Claim/Release); a claimed entry is taken out only by
// the call that holds it, so its address stays good for the whole call.
#pragma once

#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "handles.h"

namespace wrenmail {

template <class Session>
class SessionList {
 public:
  SessionList() = default;
  SessionList(const SessionList&) = delete;
  SessionList& operator=(const SessionList&) = delete;
  ~SessionList() { DestroyAll(); }

  bool Empty() const {
    std::lock_guard<std::mutex> lock(lock_);
    return entries_.empty();
  }

  // Takes ownership and returns the new entry's handle. An entry may hold no
  // session; its handle is then issued but never found.
  int Insert(std::unique_ptr<Session> session) {
    std::lock_guard<std::mutex> lock(lock_);
    const int handle = IssueHandle();
    entries_.push_front(Entry{handle, std::move(session)});
    return handle;
  }

  // One session and what the frame knows of the call running on it.
  struct Entry {
    int handle;
    std::unique_ptr<Session> session;
    bool busy = false;          // a call on it has not returned yet
    bool quit_pending = false;  // quit asked for while busy: removed when the call returns
    std::thread::id owner{};    // the thread of that call
  };

  // Why a claim failed, or kClaimed.
  enum class ClaimOutcome { kClaimed, kEmpty, kUnknown, kBusyHere, kBusyElsewhere };

  // Marks the session behind handle busy for the calling thread. kBusyHere:
  // a call of this same thread is still running on it (a display callback
  // calling back in); kBusyElsewhere: another thread's call is.
  ClaimOutcome Claim(int handle, Entry*& claimed) {
    std::lock_guard<std::mutex> lock(lock_);
    claimed = nullptr;
    if (entries_.empty()) return ClaimOutcome::kEmpty;
    Entry* entry = FindLocked(handle);
    if (entry == nullptr) return ClaimOutcome::kUnknown;
    claimed = entry;
    if (entry->busy) {
      return entry->owner == std::this_thread::get_id() ? ClaimOutcome::kBusyHere
                                                         : ClaimOutcome::kBusyElsewhere;
    }
    entry->busy = true;
    entry->owner = std::this_thread::get_id();
    return ClaimOutcome::kClaimed;
  }

  // A quit asked for from inside the call that holds the entry, on the same
  // thread: the session goes when that call returns.
  void DeferQuit(Entry& entry) {
    std::lock_guard<std::mutex> lock(lock_);
    entry.quit_pending = true;
  }

  // Ends the claim. The entry goes as well when remove is set or a quit was
  // deferred to this moment; its session is destroyed after the lock is let
  // go, since destroying it may write trace records and close files.
  void Release(Entry& entry, bool remove) {
    std::unique_ptr<Session> doomed;
    {
      std::lock_guard<std::mutex> lock(lock_);
      entry.busy = false;
      entry.owner = std::thread::id();
      if (remove || entry.quit_pending) doomed = EraseLocked(entry.handle);
    }
  }

  // The session behind a handle, or nullptr for a value this list did not
  // issue, has removed, or whose entry holds no session. For tests and
  // single-threaded tools: the session is not claimed.
  Session* Find(int handle) const {
    std::lock_guard<std::mutex> lock(lock_);
    const Entry* entry = FindLocked(handle);
    return entry != nullptr ? entry->session.get() : nullptr;
  }

  // Destroys the entry's session and releases its handle, unless a call is
  // running on it.
  void Remove(int handle) {
    std::unique_ptr<Session> doomed;
    {
      std::lock_guard<std::mutex> lock(lock_);
      const Entry* entry = FindAnyLocked(handle);
      if (entry == nullptr || entry->busy) return;
      doomed = EraseLocked(handle);
    }
  }

  // Destroys every session from the head on (library stop: no call may be
  // running any more).
  void DestroyAll() {
    for (;;) {
      Entry entry{0, nullptr};
      {
        std::lock_guard<std::mutex> lock(lock_);
        if (entries_.empty()) return;
        entry = std::move(entries_.front());
        entries_.pop_front();
        ReleaseHandle(entry.handle);
      }
    }
  }

 private:
  Entry* FindLocked(int handle) const {
    for (const Entry& entry : entries_) {
      if (entry.handle == handle && entry.session != nullptr) return const_cast<Entry*>(&entry);
    }
    return nullptr;
  }

  const Entry* FindAnyLocked(int handle) const {
    for (const Entry& entry : entries_) {
      if (entry.handle == handle) return &entry;
    }
    return nullptr;
  }

  // Takes the entry out and hands back its session for destruction.
  std::unique_ptr<Session> EraseLocked(int handle) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->handle == handle) {
        std::unique_ptr<Session> doomed = std::move(it->session);
        entries_.erase(it);
        ReleaseHandle(handle);
        return doomed;
      }
    }
    return nullptr;
  }

  mutable std::mutex lock_;
  std::list<Entry> entries_;
};

}  // namespace wrenmail
