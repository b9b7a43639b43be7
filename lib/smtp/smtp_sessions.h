#pragma once

namespace wrenmail {

// Destroys every SMTP session without sending QUIT (library unload).
void DestroySmtpSessions();

}  // namespace wrenmail
