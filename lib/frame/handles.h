// Session handles: positive, unique among the live entries of both session
// lists, and never reused while in use. A handle is an identity, not a
// position, so lookups of stale or foreign values fail cleanly.
#pragma once

namespace wrenmail {

// Issues a handle no live entry holds and marks it live.
int IssueHandle();
// Releases a live handle so it may be issued again much later.
void ReleaseHandle(int handle);
// Forgets every handle (library stop, after both session lists are empty).
void ReleaseHandleRegistry();

}  // namespace wrenmail
