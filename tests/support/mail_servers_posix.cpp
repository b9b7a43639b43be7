/*
 * Chowns the file to the mail user; with no such user, it succeeds unchanged.
 */
#include <pwd.h>
#include <unistd.h>

#include "mail_servers_platform.h"

namespace wrenmail::test {

bool HandToMailUser(const std::string& path) {
  const passwd* mail = getpwnam("mail");
  return mail == nullptr || chown(path.c_str(), mail->pw_uid, mail->pw_gid) == 0;
}

}  // namespace wrenmail::test
