// The POP3 session list: it owns every CPop3 a login or pop3_NewHandle made.
#pragma once

#include "frame/session_list.h"
#include "pop3/cpop3.h"

namespace wrenmail {

SessionList<CPop3>& Pop3Sessions();

// Destroys every POP3 session without sending QUIT (library unload).
void DestroyPop3Sessions();

// Session creation and destruction behind pop3_NewHandle, pop3_LoginMail and pop3_Quit.
int NewPop3Handle();
int LoginPop3(const char* host, const char* user, const char* password);
int QuitPop3(int handle);

}  // namespace wrenmail
