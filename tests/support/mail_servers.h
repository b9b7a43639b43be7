// The real mail servers scripts/test starts on loopback, as the environment
// describes them. A test that needs them skips when they are absent, unless
// the run requires them (WRENMAIL_REQUIRE_SERVERS=1), where it fails instead.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace wrenmail::test {

struct MailServers {
  int smtp_port = 0;     // aiosmtpd, delivering byte for byte into the Maildir
  int postfix_port = 0;  // 0 when Postfix was not started
  int pop3_port = 0;     // Dovecot, serving the same Maildir
  std::string user;
  std::string password;
  std::string maildir;  // holds cur/, new/, tmp/
  std::string domain;
  std::string servers_dir;
};

// The servers, or nullptr when the environment names none.
const MailServers* FindMailServers();

// Removes every message from the Maildir (between POP3 sessions only).
void ClearMaildir(const MailServers& servers);

// Drops a message file into the Maildir as a delivery would, readable by the
// server's user; returns its path.
std::string DeliverToMaildir(const MailServers& servers, const std::string& bytes);

// Waits (bounded) until the Maildir holds at least count messages.
bool WaitForMessages(const MailServers& servers, int count, int wait_ms = 10000);

}  // namespace wrenmail::test

// Declares `servers` for the rest of the test, or skips / fails the test.
#define WRENMAIL_REQUIRE_MAIL_SERVERS(servers)                                       \
  const ::wrenmail::test::MailServers* servers##_found = ::wrenmail::test::FindMailServers(); \
  if (servers##_found == nullptr) {                                                  \
    const char* required = std::getenv("WRENMAIL_REQUIRE_SERVERS");                  \
    if (required != nullptr && std::string(required) == "1") {                       \
      FAIL() << "the mail servers are required but the environment names none";    \
    }                                                                                \
    GTEST_SKIP() << "no mail servers in the environment";                           \
  }                                                                                  \
  const ::wrenmail::test::MailServers& servers = *servers##_found
