// A list that owns the sessions of one protocol family. New entries go to the
// head; the order matters only for the order of destruction at unload.
#pragma once

#include <list>
#include <memory>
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

  bool Empty() const { return entries_.empty(); }

  // Takes ownership and returns the new entry's handle. An entry may hold no
  // session; its handle is then issued but never found.
  int Insert(std::unique_ptr<Session> session) {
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
  };

  // The session behind a handle, or nullptr for a value this list did not
  // issue, has removed, or whose entry holds no session.
  Session* Find(int handle) const {
    const Entry* entry = FindEntry(handle);
    return entry != nullptr ? entry->session.get() : nullptr;
  }

  // As Find, with the entry itself. Entries of a std::list stay where they
  // are while others come and go, so a call may keep this across callbacks
  // that open or quit other sessions.
  Entry* FindEntry(int handle) const {
    for (const Entry& entry : entries_) {
      if (entry.handle == handle && entry.session != nullptr) return const_cast<Entry*>(&entry);
    }
    return nullptr;
  }

  // Destroys the entry's session and releases its handle.
  void Remove(int handle) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->handle == handle) {
        std::unique_ptr<Session> doomed = std::move(it->session);
        entries_.erase(it);
        ReleaseHandle(handle);
        return;  // the session is destroyed here, after the list is consistent
      }
    }
  }

  // Destroys every session from the head on.
  void DestroyAll() {
    while (!entries_.empty()) {
      Entry entry = std::move(entries_.front());
      entries_.pop_front();
      ReleaseHandle(entry.handle);
    }
  }

 private:
  std::list<Entry> entries_;
};

}  // namespace wrenmail
