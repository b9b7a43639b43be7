// The real mail servers scripts/test starts on loopback, as the environment
// describes them. A test that needs them skips when they are absent, unless
// the run requires them (WRENMAIL_REQUIRE_SERVERS=1), where it fails instead.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace wrenmail::test {

// A TLS certificate with its private key, both PEM files.
struct TlsFiles {
  std::string cert;
  std::string key;
};

struct MailServers {
  int smtp_port = 0;     // aiosmtpd, delivering byte for byte into the Maildir
  int postfix_port = 0;  // 0 when Postfix was not started
  int pop3_port = 0;     // Dovecot, serving the same Maildir; offers STLS
  std::string user;
  std::string password;
  std::string maildir;  // holds cur/, new/, tmp/
  std::string domain;
  std::string servers_dir;

  // TLS and AUTH. Every server below presents `server`, which `ca_file`
  // verifies for 127.0.0.1, ::1 and localhost.
  int pop3_tls_port = 0;    // Dovecot, TLS from the first byte
  int submission_port = 0;  // Postfix: STARTTLS required, then AUTH, then MAIL; 0 without Postfix
  int smtps_port = 0;       // Postfix: TLS from the first byte, then AUTH, then MAIL; 0 without Postfix
  // Postfix, plain, giving up on a silent client after 2 s ("421 ...", then
  // the close); 0 without Postfix.
  int idle_smtp_port = 0;
  std::string smtp_auth_user;
  std::string smtp_auth_secret;
  // Every port above also listens on ::1 under the same number.
  bool ipv6 = false;
  std::string ca_file;
  TlsFiles server;
  // For a test's own TLS peer, each refused by a client that trusts only
  // ca_file: signed by another CA; from the CA but for wrong.example only;
  // from the CA with the right names but expired in 2020.
  TlsFiles unknown_ca;
  TlsFiles wrong_host;
  TlsFiles expired;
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
