// The client side of the SASL mechanisms the library speaks (PLAIN, LOGIN,
// XOAUTH2) and POP3's USER/PASS, for SMTP AUTH and POP3 AUTH alike: which
// mechanism to use, the lines to send, and how they appear in the trace.
// Nothing here keeps a user name or a secret; the lines built from them are
// the caller's to send and to forget.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "pop3/pop3_capabilities.h"
#include "smtp/smtp_capabilities.h"

namespace wrenmail {

enum class SaslMechanism { kPlain, kLogin, kXoauth2, kUserPass };

// "PLAIN", "LOGIN", "XOAUTH2", "USER".
const char* MechanismName(SaslMechanism mechanism);

enum class SaslChoiceError {
  kNone,
  kUnknown,     // a name the library does not speak: E2510
  kNotOffered,  // the server does not offer it: E2506
  kNoAuth,      // "" asked and the server offers no authentication at all: E2502 "AUTH"
};

struct SaslChoice {
  SaslMechanism mechanism = SaslMechanism::kPlain;
  SaslChoiceError error = SaslChoiceError::kNone;
  // The mechanism asked for (or, with no name, the one that would have been
  // chosen), upper-cased, for the message.
  std::string name;
};

// wanted is a mechanism name (any case) or "" to take the best the server
// offers: PLAIN, else LOGIN ("PLAIN or LOGIN" is the name when it offers
// neither). XOAUTH2 is used only when named. USER is not an SMTP mechanism
// (kUnknown).
SaslChoice ChooseSmtpMechanism(std::string_view wanted, const SmtpCapabilities& offered);

// As ChooseSmtpMechanism for POP3: "" takes PLAIN when CAPA lists it, else
// USER/PASS (also for a server without CAPA). A named SASL mechanism must be
// in the SASL line, USER needs the USER capability.
SaslChoice ChoosePop3Mechanism(std::string_view wanted, const Pop3Capabilities& offered);

// The command that starts a SASL mechanism, CR LF included: "AUTH PLAIN
// <base64 of NUL user NUL secret>", "AUTH LOGIN", "AUTH XOAUTH2 <base64 of
// user=... ^Aauth=Bearer token ^A^A>". Empty for kUserPass, which is not
// SASL. The same line serves SMTP and POP3.
std::string AuthCommand(SaslMechanism mechanism, std::string_view user, std::string_view secret);

// RFC 2449 section 4: a POP3 command line is at most 255 octets, CR LF
// included. RFC 5034 section 4: an AUTH whose initial response would make it
// longer names the mechanism alone and gives the response after the
// server's first "+ " (an XOAUTH2 token is often over a kilobyte).
inline constexpr std::size_t kMaxPop3CommandLine = 255;

struct Pop3AuthStart {
  std::string command;    // the AUTH line, CR LF included
  std::string held_back;  // the initial response and CR LF, to answer the
                          // first challenge; empty when it is on the AUTH line
};

// AuthCommand's line when it fits kMaxPop3CommandLine, else the mechanism
// alone with the response held back.
Pop3AuthStart StartPop3Auth(SaslMechanism mechanism, std::string_view user, std::string_view secret);

// The line (CR LF included) that answers the step-th challenge (counted from
// 0) of a started exchange. LOGIN: the user, then the secret, in base64.
// PLAIN: its response again for a server that asks for it empty. XOAUTH2:
// an empty line, which ends the exchange after the server's error
// challenge. Past what a mechanism has to say: "*", which cancels it.
std::string SaslAnswer(SaslMechanism mechanism, int step, std::string_view user,
                       std::string_view secret);

// At most this many challenges are answered in one exchange; no mechanism
// the library speaks needs more, so a server that keeps asking is refused.
inline constexpr int kMaxSaslChallenges = 4;

// Whether a reply asks for the next answer: "334 ..." over SMTP, "+ ..." or
// "+" alone over POP3.
bool IsSmtpChallenge(std::string_view reply);
bool IsPop3Challenge(std::string_view reply);

// The decoded text of a challenge line of either protocol (at most 200
// characters, control characters as '?'), for the trace: "Username:".
// Empty when it has no payload or the payload is not base64.
std::string ChallengeText(std::string_view reply);

// The form of a command line in the trace: AUTH keeps its mechanism and
// hides what follows ("AUTH PLAIN xxxx"), PASS keeps only its keyword
// ("PASS xxxx"); other lines are returned as they are. The line end is
// left off. An answer inside an
// exchange is never traced as it is: kHiddenAnswer stands for it.
std::string TraceFormOfCommand(std::string_view line);
inline constexpr std::string_view kHiddenAnswer = "xxxx";

}  // namespace wrenmail
