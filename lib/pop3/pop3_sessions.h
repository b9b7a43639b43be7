#pragma once

namespace wrenmail {

// Destroys every POP3 session without sending QUIT (library unload).
void DestroyPop3Sessions();

}  // namespace wrenmail
