// The POP3 login that reaches the servers of mail providers: CAPA, STLS or
// TLS from the first byte, then SASL (RFC 5034) or USER/PASS. No command
// that names the user and no secret leaves before the connection is as
// secure as the caller asked, and no secret in the clear but to loopback.
#include <string>

#include "frame/messages.h"
#include "frame/trace.h"
#include "pop3/cpop3.h"
#include "pop3/pop3_capabilities.h"
#include "smtp/line_break.h"
#include "smtp/sasl.h"

namespace wrenmail {
namespace {

// The standard port of each security mode: POP3 (with or without STLS) and
// POP3 over TLS.
constexpr int kPop3Ports[] = {110, 110, 995};

}  // namespace

bool CPop3::ReadCapabilities(Pop3Capabilities* offered) {
  *offered = Pop3Capabilities();
  if (Command("CAPA\r\n") != 2) return false;
  std::string lines;
  // Cut short, the connection is gone, and the login with it.
  if (ReadDotList(&lines, kMaxReplyBytes, "capability list") < 0) return false;
  *offered = ParseCapaLines(lines);
  return true;
}

int CPop3::SendCredentials(SaslMechanism mechanism, const char* user, const char* password) {
  if (mechanism == SaslMechanism::kUserPass) {
    if (Command("USER " + std::string(user) + "\r\n") == 2 &&
        Command("PASS " + std::string(password) + "\r\n") == 2) {
      return 0;
    }
    SetLastMsg(kE2505, m_replyline);
    return -1;
  }
  Pop3AuthStart start = StartPop3Auth(mechanism, user, password);
  int result = CommandShown(start.command, TraceFormOfCommand(start.command));
  // A held-back initial response answers the first challenge; the
  // mechanism's own answers follow, counted as if it had gone with AUTH.
  int step = 0;
  for (int asked = 0; result != 2 && asked < kMaxSaslChallenges && IsPop3Challenge(m_replyline); ++asked) {
    WriteTrace("CPop3::SendCredentials: challenge %s\n", ChallengeText(m_replyline).c_str());
    std::string line;
    if (!start.held_back.empty()) {
      line.swap(start.held_back);
    } else {
      line = SaslAnswer(mechanism, step++, user, password);
    }
    result = CommandShown(line, std::string(kHiddenAnswer));
  }
  if (result == 2) return 0;
  SetLastMsg(kE2505, m_replyline);
  return -1;
}

int CPop3::LoginSecure(const char* host, int port, int security, const char* user,
                       const char* password, const char* mechanism) {
  host = TextOrEmpty(host);
  user = TextOrEmpty(user);
  password = TextOrEmpty(password);
  mechanism = TextOrEmpty(mechanism);
  WriteTrace("CPop3: Connecting to %s (security %d)\n", host, security);
  if (security < 0 || security > 2) {
    SetLastMsg(kE2509, security);
    return -1;
  }
  if (RefuseLineBreak(user, user) || RefuseLineBreak(password, "PASS xxxx")) return -1;
  if (port == 0) port = kPop3Ports[security];
  if (OpenConnection(host, port, security == 2) != 0) return -1;

  // Plain USER/PASS needs no capabilities: that login is today's, byte for
  // byte, once the secret may go at all.
  Pop3Capabilities offered;
  bool listed = false;
  if (security != 0 || *mechanism != '\0') listed = ReadCapabilities(&offered);
  if (!connected()) return -1;
  if (security == 1) {
    if (!offered.stls) {
      SetLastMsg(kE2502, "STLS");
      Disconnect();
      return -1;
    }
    if (Command("STLS\r\n") != 2) {
      SetLastMsg(kE2503, "STLS", m_replyline);
      Disconnect();
      return -1;
    }
    if (UpgradeToTls() != 0) return -1;
    // RFC 2595: what the server listed before TLS is forgotten.
    listed = ReadCapabilities(&offered);
    if (!connected()) return -1;
  }
  // A server without CAPA is one of RFC 1939's, which all take USER/PASS.
  if (!listed) offered.user = true;
  const SaslChoice choice = ChoosePop3Mechanism(mechanism, offered);
  if (choice.error != SaslChoiceError::kNone) {
    if (choice.error == SaslChoiceError::kUnknown) {
      SetLastMsg(kE2510, choice.name.c_str());
    } else {
      SetLastMsg(kE2506, choice.name.c_str());
    }
    Disconnect();
    return -1;
  }
  if (!SecretMayGo()) {
    SetLastMsg(kE2507, host);
    Disconnect();
    return -1;
  }
  if (SendCredentials(choice.mechanism, user, password) != 0) {
    Disconnect();
    return -1;
  }
  EnterState(SmtpState::kReady);
  WriteTrace("CPop3: Connected%s\n", m_link->Secure() ? " over TLS" : "");
  return 0;
}

}  // namespace wrenmail
