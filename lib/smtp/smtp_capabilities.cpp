/*
 * Turns an EHLO reply into SmtpCapabilities. ForEachLine splits the text at LF and strips a
 * trailing CR. ParseEhloReply keeps only lines that begin with three digits and a dash or blank,
 * skips the first such line, and matches the next word against the keywords through SameWord. The
 * words of AUTH and AUTH= lines go through AddMechanisms, which keeps only names IsMechanismName
 * accepts, upper-cases them and drops repeats, so the offered order is kept. SIZE takes its number
 * through a capped decimal loop.
 */
#include "smtp/smtp_capabilities.h"

#include <algorithm>

namespace wrenmail {
namespace {

constexpr size_t kMaxMechanismName = 20;
// With size at most 2^53, size * 10 + 9 stays far below 2^63, so the std::min in the SIZE loop can
// never meet an overflowed value.
constexpr long long kMaxSize = 1LL << 53;  // beyond any real limit; no overflow

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits text into its lines, without the line ends.
template <class Visit>
void ForEachLine(std::string_view text, Visit visit) {
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // Without this, "250 SIZE 1000\r" would leave the CR on the number, and the digit check would
    // reject it.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    visit(line);
    // A last line with no LF is still visited before the loop stops.
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
}

bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // ASCII-only folding: 'a' (97) minus 32 is 'A' (65); every other byte is compared as it
           // stands.
           return (x >= 'a' && x <= 'z' ? x - 32 : x) == (y >= 'a' && y <= 'z' ? y - 32 : y);
         });
}

void AddMechanisms(std::string_view rest, std::vector<std::string>& into) {
  for (std::string_view word = NextWord(rest); !word.empty(); word = NextWord(rest)) {
    if (!IsMechanismName(word)) continue;
    std::string name = UpperCased(word);
    // A linear search is enough for the few names a server lists, and it keeps the first position
    // of a name offered twice.
    if (std::find(into.begin(), into.end(), name) == into.end()) into.push_back(std::move(name));
  }
}

}  // namespace

// Leading blanks are skipped first, so once only blanks remain the word is empty, which ends the
// loop in AddMechanisms.
std::string_view NextWord(std::string_view& rest) {
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  size_t end = 0;
  while (end < rest.size() && !IsBlank(rest[end])) ++end;
  const std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  return word;
}

bool IsMechanismName(std::string_view text) {
  if (text.empty() || text.size() > kMaxMechanismName) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

std::string UpperCased(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return upper;
}

bool SmtpCapabilities::OffersAuth(std::string_view mechanism) const {
  return std::any_of(auth.begin(), auth.end(), [&](const std::string& name) { return SameWord(name, mechanism); });
}

SmtpCapabilities ParseEhloReply(std::string_view reply) {
  SmtpCapabilities found;
  bool first = true;
  ForEachLine(reply, [&](std::string_view line) {
    // "250-" or "250 " before every line; a line without it is not ours.
    const bool coded = line.size() >= 4 && std::all_of(line.begin(), line.begin() + 3, [](char c) {
                         return c >= '0' && c <= '9';
                       }) && (line[3] == '-' || line[3] == ' ');
    // A line without a code does not count as the greeting either.
    if (!coded) return;
    if (first) {
      first = false;
      return;
    }
    std::string_view rest = line.substr(4);
    const std::string_view keyword = NextWord(rest);
    if (SameWord(keyword, "STARTTLS")) {
      found.starttls = true;
    } else if (SameWord(keyword, "PIPELINING")) {
      found.pipelining = true;
    } else if (SameWord(keyword, "8BITMIME")) {
      found.eightbitmime = true;
    } else if (SameWord(keyword, "SIZE")) {
      found.size_offered = true;
      const std::string_view number = NextWord(rest);
      long long size = 0;
      // An empty number leaves digits false, so "SIZE" alone still sets size_offered but keeps
      // size at 0.
      bool digits = !number.empty();
      for (char c : number) {
        if (c < '0' || c > '9') digits = false;
        if (!digits) break;
        // "1000" goes 1, 10, 100, 1000; a later non-digit, as in "10x", turns digits false and the
        // whole value becomes 0.
        size = std::min(kMaxSize, size * 10 + (c - '0'));
      }
      found.size = digits ? size : 0;
    } else if (SameWord(keyword, "AUTH")) {
      // An "AUTH" line with no words after it adds nothing.
      AddMechanisms(rest, found.auth);
    } else if (keyword.size() > 5 && SameWord(keyword.substr(0, 5), "AUTH=")) {
      // The old form lists its first mechanism in the keyword itself.
      AddMechanisms(keyword.substr(5), found.auth);
      AddMechanisms(rest, found.auth);
    }
  });
  return found;
}

}  // namespace wrenmail
