// Under Wine the servers run on the host and the Maildir is reached through
// drive Z:. A Windows program cannot give a file to another user: the file
// stays the test runner's, readable by all, and the server's user may still
// rename or remove it, since the Maildir's folders are its own.
#include "mail_servers_platform.h"

namespace wrenmail::test {

bool HandToMailUser(const std::string&) { return true; }

}  // namespace wrenmail::test
