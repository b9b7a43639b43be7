/*
 * Picks a SASL or USER/PASS mechanism from what the server offers and builds the lines for it.
 * ChooseSmtpMechanism or ChoosePop3Mechanism gives the mechanism, and AuthCommand or StartPop3Auth
 * gives the first line. SaslAnswer then gives each answer by step, whenever IsSmtpChallenge or
 * IsPop3Challenge says the reply asks for one. ChallengeText and TraceFormOfCommand only shape
 * text for the trace and keep secrets out of it.
 */
#include "smtp/sasl.h"

#include <algorithm>
#include <vector>

#include "codec/base64_codec.h"

namespace wrenmail {
namespace {

// Decoded challenge text is cut to this length before it reaches the trace.
constexpr size_t kMaxChallengeText = 200;

// word must be upper case, since only line is folded. A match counts only at the end of line or
// before a space, CR or LF, so "AUTHX" is not AUTH.
bool StartsWithWord(std::string_view line, std::string_view word) {
  if (line.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = line[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != word[i]) return false;
  }
  return line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\r' ||
         line[word.size()] == '\n';
}

SaslChoice Unknown(std::string_view wanted) {
  return SaslChoice{SaslMechanism::kPlain, SaslChoiceError::kUnknown, UpperCased(wanted)};
}

// The mechanism spoken under name (upper case), if any.
bool Known(const std::string& name, SaslMechanism* mechanism) {
  // USER is not in the list, so a named USER reaches Unknown unless the caller handles it first,
  // as ChoosePop3Mechanism does.
  for (SaslMechanism m : {SaslMechanism::kPlain, SaslMechanism::kLogin, SaslMechanism::kXoauth2}) {
    if (name == MechanismName(m)) {
      *mechanism = m;
      return true;
    }
  }
  return false;
}

std::string Line(std::string text) {
  text += "\r\n";
  return text;
}

}  // namespace

const char* MechanismName(SaslMechanism mechanism) {
  switch (mechanism) {
    case SaslMechanism::kPlain: return "PLAIN";
    case SaslMechanism::kLogin: return "LOGIN";
    case SaslMechanism::kXoauth2: return "XOAUTH2";
    case SaslMechanism::kUserPass: return "USER";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

SaslChoice ChooseSmtpMechanism(std::string_view wanted, const SmtpCapabilities& offered) {
  if (wanted.empty()) {
    for (SaslMechanism m : {SaslMechanism::kPlain, SaslMechanism::kLogin}) {
      if (offered.OffersAuth(MechanismName(m))) return SaslChoice{m, SaslChoiceError::kNone, MechanismName(m)};
    }
    // Neither PLAIN nor LOGIN matched. An empty AUTH list means no authentication at all; anything
    // else means only mechanisms the default does not take.
    if (offered.auth.empty()) return SaslChoice{SaslMechanism::kPlain, SaslChoiceError::kNoAuth, "AUTH"};
    return SaslChoice{SaslMechanism::kPlain, SaslChoiceError::kNotOffered, "PLAIN or LOGIN"};
  }
  const std::string name = UpperCased(wanted);
  SaslMechanism mechanism;
  if (!Known(name, &mechanism)) return Unknown(wanted);
  const SaslChoiceError error = offered.OffersAuth(name) ? SaslChoiceError::kNone : SaslChoiceError::kNotOffered;
  return SaslChoice{mechanism, error, name};
}

SaslChoice ChoosePop3Mechanism(std::string_view wanted, const Pop3Capabilities& offered) {
  if (wanted.empty()) {
    if (offered.OffersSasl("PLAIN")) return SaslChoice{SaslMechanism::kPlain, SaslChoiceError::kNone, "PLAIN"};
    return SaslChoice{SaslMechanism::kUserPass, SaslChoiceError::kNone, "USER"};
  }
  const std::string name = UpperCased(wanted);
  if (name == "USER") {
    return SaslChoice{SaslMechanism::kUserPass,
                      offered.user ? SaslChoiceError::kNone : SaslChoiceError::kNotOffered, name};
  }
  SaslMechanism mechanism;
  if (!Known(name, &mechanism)) return Unknown(wanted);
  const SaslChoiceError error = offered.OffersSasl(name) ? SaslChoiceError::kNone : SaslChoiceError::kNotOffered;
  return SaslChoice{mechanism, error, name};
}

std::string AuthCommand(SaslMechanism mechanism, std::string_view user, std::string_view secret) {
  switch (mechanism) {
    case SaslMechanism::kPlain: {
      // The authorization identity stays empty: the server derives it.
      std::string response;
      // Example: user "u" and secret "p" give the bytes NUL u NUL p, four octets, which encode to
      // "AHUAcA==".
      response.push_back('\0');
      response.append(user);
      response.push_back('\0');
      response.append(secret);
      return Line("AUTH PLAIN " + Base64Codec::EncodeText(response));
    }
    case SaslMechanism::kLogin:
      return Line("AUTH LOGIN");
    case SaslMechanism::kXoauth2: {
      std::string response = "user=";
      response.append(user);
      // Two literals, since "\x01auth" would read the a as a hex digit of the escape.
      response.append("\x01" "auth=Bearer ");
      response.append(secret);
      response.append("\x01\x01");
      return Line("AUTH XOAUTH2 " + Base64Codec::EncodeText(response));
    }
    case SaslMechanism::kUserPass:
      break;
  }
  return {};
}

Pop3AuthStart StartPop3Auth(SaslMechanism mechanism, std::string_view user, std::string_view secret) {
  Pop3AuthStart start{AuthCommand(mechanism, user, secret), {}};
  // Example: an XOAUTH2 line of 1200 characters is too long, so command becomes "AUTH XOAUTH2" CR
  // LF and held_back the base64 response with its CR LF. A kUserPass command is empty and is
  // returned as it is.
  if (start.command.size() <= kMaxPop3CommandLine) return start;
  const std::string keyword = std::string("AUTH ") + MechanismName(mechanism);
  start.held_back = start.command.substr(keyword.size() + 1);
  start.command = Line(keyword);
  return start;
}

std::string SaslAnswer(SaslMechanism mechanism, int step, std::string_view user, std::string_view secret) {
  switch (mechanism) {
    case SaslMechanism::kPlain:
      if (step == 0) {
        const std::string command = AuthCommand(mechanism, user, secret);
        return command.substr(sizeof "AUTH PLAIN " - 1);  // the response alone, CR LF kept
      }
      break;
    case SaslMechanism::kLogin:
      if (step == 0) return Line(Base64Codec::EncodeText(user));
      if (step == 1) return Line(Base64Codec::EncodeText(secret));
      break;
    case SaslMechanism::kXoauth2:
      // The only challenge is the server's error report; an empty answer
      // lets it send the final failure reply.
      if (step == 0) return Line("");
      break;
    case SaslMechanism::kUserPass:
      break;
  }
  // Also reached for every kUserPass step, which has no SASL answers.
  return Line("*");
}

bool IsSmtpChallenge(std::string_view reply) {
  // The code must stand alone: "3345" is no challenge, while "334" with nothing after it is.
  return reply.size() >= 3 && reply.substr(0, 3) == "334" &&
         (reply.size() == 3 || reply[3] == ' ' || reply[3] == '\r' || reply[3] == '\n');
}

bool IsPop3Challenge(std::string_view reply) {
  return !reply.empty() && reply[0] == '+' &&
         (reply.size() == 1 || reply[1] == ' ' || reply[1] == '\r' || reply[1] == '\n');
}

std::string ChallengeText(std::string_view reply) {
  // A reply of neither kind starts past its end, so its payload is empty and nothing is returned.
  size_t at = IsSmtpChallenge(reply) ? 3 : IsPop3Challenge(reply) ? 1 : reply.size();
  std::string_view payload = reply.substr(at);
  while (!payload.empty() && payload.front() == ' ') payload.remove_prefix(1);
  while (!payload.empty() && (payload.back() == '\r' || payload.back() == '\n' || payload.back() == ' ')) {
    payload.remove_suffix(1);
  }
  // Base64 comes in groups of four, so any other length is refused before decoding.
  if (payload.empty() || payload.size() % 4 != 0) return {};
  for (char c : payload) {
    if (c != '=' && Base64Codec::AlphabetValue(static_cast<unsigned char>(c)) < 0) return {};
  }
  // Three bytes for each group of four, plus three: a 12-character payload gets 12 bytes.
  std::vector<char> decoded(payload.size() / 4 * 3 + 3);
  const int size = Base64Codec::DecodeText(payload, decoded.data(), static_cast<int>(decoded.size()));
  if (size <= 0) return {};
  std::string text(decoded.data(), std::min<size_t>(static_cast<size_t>(size), kMaxChallengeText));
  for (char& c : text) {
    // Bytes of 0x80 and above pass unchanged; only C0 controls and DEL become '?'.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

std::string TraceFormOfCommand(std::string_view line) {
  if (StartsWithWord(line, "AUTH")) {
    std::string_view rest = line.substr(4);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    size_t end = 0;
    while (end < rest.size() && rest[end] != ' ' && rest[end] != '\r' && rest[end] != '\n') ++end;
    const std::string_view mechanism = rest.substr(0, end);
    // Only a well-formed name is shown; anything else could be a secret
    // typed into the wrong field.
    std::string shown = "AUTH";
    if (IsMechanismName(mechanism)) shown += " " + UpperCased(mechanism);
    rest.remove_prefix(end);
    const bool more = rest.find_first_not_of(" \r\n") != std::string_view::npos;
    // Examples: "AUTH PLAIN AHUAcA==" becomes "AUTH PLAIN xxxx" and "AUTH LOGIN" stays as it is. A
    // word IsMechanismName rejects is dropped and "xxxx" is shown in its place.
    if (more || (!mechanism.empty() && !IsMechanismName(mechanism))) shown += " " + std::string(kHiddenAnswer);
    return shown;
  }
  // PASS hides its whole argument; "PASS" alone also becomes "PASS xxxx".
  if (StartsWithWord(line, "PASS")) return "PASS " + std::string(kHiddenAnswer);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  // Other lines keep everything but the CR and LF at their end.
  return std::string(line);
}

}  // namespace wrenmail
