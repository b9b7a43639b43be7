// Fuzzes the readers of what a server says before and during a login: the
// EHLO reply (ParseEhloReply), the CAPA lines (ParseCapaLines), a SASL
// challenge (IsSmtpChallenge / IsPop3Challenge / ChallengeText), and the
// trace form of a command line. Whatever they keep must be safe to show and
// to send back: mechanism names well-formed and upper-cased, challenge text
// short and without control characters, and no byte after an AUTH
// mechanism or a PASS keyword left in a trace line.
//
// Input: byte 0 picks the reader; the rest is the server's text (or the line).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pop3/pop3_capabilities.h"
#include "smtp/sasl.h"
#include "smtp/smtp_capabilities.h"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz_auth_replies: %s: [%.*s]\n", what, static_cast<int>(detail.size() > 400 ? 400 : detail.size()),
               detail.data());
  std::abort();
}

void CheckNames(const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (!wrenmail::IsMechanismName(name) || wrenmail::UpperCased(name) != name) Fail("bad mechanism name", name);
    for (size_t j = 0; j < i; ++j) {
      if (names[j] == name) Fail("mechanism listed twice", name);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      const wrenmail::SmtpCapabilities found = wrenmail::ParseEhloReply(text);
      CheckNames(found.auth);
      if (found.size < 0) Fail("negative SIZE", text);
      for (const std::string& name : found.auth) {
        if (!found.OffersAuth(name)) Fail("offered name not found again", name);
      }
      wrenmail::ChooseSmtpMechanism("", found);
      break;
    }
    case 1: {
      const wrenmail::Pop3Capabilities found = wrenmail::ParseCapaLines(text);
      CheckNames(found.sasl);
      const wrenmail::SaslChoice choice = wrenmail::ChoosePop3Mechanism("", found);
      if (choice.error != wrenmail::SaslChoiceError::kNone) Fail("no default POP3 login", text);
      break;
    }
    case 2: {
      const std::string decoded = wrenmail::ChallengeText(text);
      if (decoded.size() > 200) Fail("challenge text too long", decoded);
      for (char c : decoded) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) Fail("control character in challenge text", decoded);
      }
      if (!decoded.empty() && !wrenmail::IsSmtpChallenge(text) && !wrenmail::IsPop3Challenge(text)) {
        Fail("text from a reply that is no challenge", text);
      }
      break;
    }
    case 3: {
      const std::string shown = wrenmail::TraceFormOfCommand(text);
      const size_t word_end = text.find_first_of(" \r\n");
      const std::string keyword = wrenmail::UpperCased(text.substr(0, word_end));
      if (keyword == "PASS") {
        if (shown != "PASS xxxx") Fail("PASS line shown", shown);
      } else if (keyword == "AUTH") {
        // "AUTH", "AUTH xxxx", "AUTH NAME" or "AUTH NAME xxxx" only.
        std::string_view rest = std::string_view(shown).substr(4);
        if (rest.size() >= 5 && rest.substr(rest.size() - 5) == " xxxx") rest.remove_suffix(5);
        if (shown.rfind("AUTH", 0) != 0 || (!rest.empty() && (rest[0] != ' ' || !wrenmail::IsMechanismName(rest.substr(1))))) {
          Fail("trace form keeps more than the mechanism", shown);
        }
      } else {
        std::string_view line = text;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        if (shown != line) Fail("other line changed", shown);
      }
      break;
    }
  }
  return 0;
}
