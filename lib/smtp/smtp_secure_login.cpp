// The login that reaches the servers of mail providers: EHLO and its
// capabilities, STARTTLS or TLS from the first byte, then AUTH. Nothing of
// the mail is sent before the connection is as secure as the caller asked,
// and no secret before it is encrypted (a loopback server excepted).
#include <string>

#include "frame/messages.h"
#include "frame/trace.h"
#include "smtp/csmtp.h"
#include "smtp/sasl.h"
#include "smtp/smtp_capabilities.h"

namespace wrenmail {
namespace {

// The standard port of each security mode: SMTP, submission, submissions.
constexpr int kSmtpPorts[] = {25, 587, 465};

}  // namespace

int CSmtp::Ehlo(SmtpCapabilities* offered) {
  const std::size_t from = m_reply.size();
  if (Command("EHLO " + m_domain + "\r\n") != 2) {
    SetLastMsg(kE2100, m_reply);
    Disconnect();
    return -1;
  }
  *offered = ParseEhloReply(ReplySince(from));
  return 0;
}

int CSmtp::Authenticate(const SmtpCapabilities& offered, const char* user, const char* secret,
                        const char* mechanism) {
  const SaslChoice choice = ChooseSmtpMechanism(mechanism, offered);
  if (choice.error == SaslChoiceError::kUnknown) {
    SetLastMsg(kE2510, choice.name.c_str());
    return -1;
  }
  if (choice.error == SaslChoiceError::kNoAuth) {
    SetLastMsg(kE2502, choice.name.c_str());
    return -1;
  }
  if (choice.error == SaslChoiceError::kNotOffered) {
    SetLastMsg(kE2506, choice.name.c_str());
    return -1;
  }
  if (!SecretMayGo()) {
    SetLastMsg(kE2507, m_host.c_str());
    return -1;
  }
  std::size_t from = m_reply.size();
  std::string line = AuthCommand(choice.mechanism, user, secret);
  int result = CommandShown(line, TraceFormOfCommand(line));
  for (int step = 0; result == 3 && step < kMaxSaslChallenges; ++step) {
    const std::string challenge = ReplySince(from);
    if (!IsSmtpChallenge(challenge)) break;
    WriteTrace("CSmtp::Authenticate: challenge %s\n", ChallengeText(challenge).c_str());
    from = m_reply.size();
    line = SaslAnswer(choice.mechanism, step, user, secret);
    result = CommandShown(line, std::string(kHiddenAnswer));
  }
  if (result == 2) return 0;
  SetLastMsg(kE2505, ReplySince(from));
  return -1;
}

int CSmtp::ConnectSecure(const char* host, int port, int security, const char* auth_user,
                         const char* auth_secret, const char* mechanism) {
  host = TextOrEmpty(host);
  auth_user = TextOrEmpty(auth_user);
  auth_secret = TextOrEmpty(auth_secret);
  mechanism = TextOrEmpty(mechanism);
  if (security < 0 || security > 2) {
    SetLastMsg(kE2509, security);
    return -1;
  }
  if (port == 0) port = kSmtpPorts[security];
  const bool authenticate = *auth_user != '\0';
  // Plain and without a user, the session is today's, byte for byte.
  if (security == 0 && !authenticate) return Connect(host, port);

  WriteTrace("CSmtp::Connecting to %s (security %d)\n", host, security);
  if (OpenConnection(host, port, security == 2) != 0) return -1;
  SmtpCapabilities offered;
  if (Ehlo(&offered) != 0) return -1;
  if (security == 1) {
    // Required, so no fallback: a server (or someone between) that hides
    // STARTTLS gets nothing else from us.
    if (!offered.starttls) {
      SetLastMsg(kE2502, "STARTTLS");
      Disconnect();
      return -1;
    }
    const std::size_t from = m_reply.size();
    if (Command("STARTTLS\r\n") != 2) {
      SetLastMsg(kE2503, "STARTTLS", ReplySince(from));
      Disconnect();
      return -1;
    }
    if (UpgradeToTls() != 0) return -1;
    // What was offered in the clear may have been tampered with; only the
    // answer over TLS counts.
    if (Ehlo(&offered) != 0) return -1;
  }
  if (authenticate && Authenticate(offered, auth_user, auth_secret, mechanism) != 0) {
    Disconnect();
    return -1;
  }
  EnterState(SmtpState::kReady);
  WriteTrace("CSmtp::Connected to %s (%d)%s\n", host, SocketNumber(),
             m_link->Secure() ? " over TLS" : "");
  return 0;
}

}  // namespace wrenmail
