/*
 * Reads the mail servers' description from WRENMAIL_ environment variables once per process and
 * works on their Maildir through the filesystem: it clears the Maildir, drops a message into it
 * and counts its messages until a wanted number appear. A delivery writes the file under tmp/,
 * hands it to the mail user and only then renames it into new/, so a reader of new/ sees only
 * complete files. The count looks at new/ and cur/ alone, so files still in tmp/ are never
 * counted.
 */
#include "mail_servers.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "mail_servers_platform.h"

namespace wrenmail::test {
namespace {

// An unset variable reads as the empty string, so callers can test emptiness, and atoi turns it
// into port 0.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// A subfolder that cannot be opened is skipped through the ignored error code instead of throwing,
// and adds nothing to the count.
int CountMessages(const std::string& maildir) {
  int count = 0;
  std::error_code ignored;
  for (const char* sub : {"new", "cur"}) {
    for (const auto& entry : std::filesystem::directory_iterator(maildir + "/" + sub, ignored)) {
      if (entry.is_regular_file()) ++count;
    }
  }
  return count;
}

}  // namespace

const MailServers* FindMailServers() {
  // The function-local static runs the lambda once, so every call returns the same object, or the
  // same nullptr, which is never freed. Only the SMTP and POP3 ports decide presence; any other
  // variable left unset stays empty, 0 or false.
  static const MailServers* found = []() -> const MailServers* {
    if (Env("WRENMAIL_POP3_PORT").empty() || Env("WRENMAIL_SMTP_PORT").empty()) return nullptr;
    auto* servers = new MailServers();
    servers->smtp_port = std::atoi(Env("WRENMAIL_SMTP_PORT").c_str());
    servers->postfix_port = std::atoi(Env("WRENMAIL_POSTFIX_PORT").c_str());
    servers->pop3_port = std::atoi(Env("WRENMAIL_POP3_PORT").c_str());
    servers->user = Env("WRENMAIL_POP3_USER");
    servers->password = Env("WRENMAIL_POP3_PASS");
    servers->maildir = Env("WRENMAIL_MAILDIR");
    servers->domain = Env("WRENMAIL_MAIL_DOMAIN");
    servers->servers_dir = Env("WRENMAIL_SERVERS_DIR");
    servers->pop3_tls_port = std::atoi(Env("WRENMAIL_POP3_TLS_PORT").c_str());
    servers->submission_port = std::atoi(Env("WRENMAIL_SUBMISSION_PORT").c_str());
    servers->idle_smtp_port = std::atoi(Env("WRENMAIL_IDLE_SMTP_PORT").c_str());
    servers->smtps_port = std::atoi(Env("WRENMAIL_SMTPS_PORT").c_str());
    servers->smtp_auth_user = Env("WRENMAIL_SMTP_AUTH_USER");
    servers->smtp_auth_secret = Env("WRENMAIL_SMTP_AUTH_SECRET");
    servers->ipv6 = Env("WRENMAIL_IPV6") == "1";
    servers->ca_file = Env("WRENMAIL_CA_FILE");
    servers->server = {Env("WRENMAIL_SERVER_CERT"), Env("WRENMAIL_SERVER_KEY")};
    servers->unknown_ca = {Env("WRENMAIL_UNKNOWN_CA_CERT"), Env("WRENMAIL_UNKNOWN_CA_KEY")};
    servers->wrong_host = {Env("WRENMAIL_WRONG_HOST_CERT"), Env("WRENMAIL_WRONG_HOST_KEY")};
    servers->expired = {Env("WRENMAIL_EXPIRED_CERT"), Env("WRENMAIL_EXPIRED_KEY")};
    return servers;
  }();
  return found;
}

void ClearMaildir(const MailServers& servers) {
  std::error_code ignored;
  // Unlike the count, this clears tmp/ as well, so a delivery left half done there is removed too.
  for (const char* sub : {"new", "cur", "tmp"}) {
    for (const auto& entry :
         std::filesystem::directory_iterator(servers.maildir + "/" + sub, ignored)) {
      if (entry.is_regular_file()) std::filesystem::remove(entry.path(), ignored);
    }
  }
}

std::string DeliverToMaildir(const MailServers& servers, const std::string& bytes) {
  // The name joins the current time, the process id and a counter that rises on each call, so two
  // deliveries by one process in the same second still get distinct names.
  static int serial = 0;
  const std::string name = std::to_string(time(nullptr)) + ".wrenmail" +
                           std::to_string(getpid()) + "_" + std::to_string(++serial) + ".test";
  const std::string temporary = servers.maildir + "/tmp/" + name;
  const std::string delivered = servers.maildir + "/new/" + name;
  {
    std::ofstream out(temporary, std::ios::binary);
    out << bytes;
  }
  // When the ownership change fails, the file stays in tmp/ and the empty string comes back, so
  // the caller can tell that nothing was delivered.
  if (!HandToMailUser(temporary)) return {};
  std::filesystem::rename(temporary, delivered);
  return delivered;
}

bool WaitForMessages(const MailServers& servers, int count, int wait_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  // Polls every 50 ms, so the default 10000 ms allows about 200 checks; a count already reached
  // returns true without sleeping.
  while (CountMessages(servers.maildir) < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace wrenmail::test
