// The SMTP session list: it owns every CSmtp a login created.
#pragma once

#include "frame/session_list.h"
#include "smtp/csmtp.h"

namespace wrenmail {

SessionList<CSmtp>& SmtpSessions();

// Destroys every SMTP session without sending QUIT (library unload).
void DestroySmtpSessions();

// Session creation and destruction behind the login and quit exports.
int LoginSmtp(const char* host, const int* port, const char* full_name, const char* user,
              const char* domain);
int LoginSmtpSecure(const char* host, int port, int security, const char* full_name,
                    const char* user, const char* domain, const char* auth_user,
                    const char* auth_secret, const char* mechanism);
int QuitSmtp(int handle);

}  // namespace wrenmail
