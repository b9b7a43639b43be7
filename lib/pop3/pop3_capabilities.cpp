/*
 * Turns a CAPA answer into a Pop3Capabilities: ParseCapaLines walks it line by line and
 * upper-cases what it keeps, and OffersSasl later upper-cases the mechanism asked for, so both
 * sides compare without regard to case.
 */
#include "pop3/pop3_capabilities.h"

#include <algorithm>

#include "smtp/smtp_capabilities.h"

namespace wrenmail {

bool Pop3Capabilities::OffersSasl(std::string_view mechanism) const {
  const std::string wanted = UpperCased(mechanism);
  return std::find(sasl.begin(), sasl.end(), wanted) != sasl.end();
}

Pop3Capabilities ParseCapaLines(std::string_view lines) {
  Pop3Capabilities found;
  bool first = true;
  while (!lines.empty()) {
    const size_t lf = lines.find('\n');
    std::string_view line = lines.substr(0, lf);
    lines.remove_prefix(lf == std::string_view::npos ? lines.size() : lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == ".") break;
    // Only the very first line, even an empty one, can be the status line; a later "+OK" line is
    // read as a keyword.
    const bool status = first && line.substr(0, 3) == "+OK";
    first = false;
    if (status) continue;
    std::string_view rest = line;
    const std::string keyword = UpperCased(NextWord(rest));
    if (keyword == "STLS") {
      found.stls = true;
    } else if (keyword == "USER") {
      found.user = true;
    } else if (keyword == "SASL") {
      for (std::string_view word = NextWord(rest); !word.empty(); word = NextWord(rest)) {
        // Words IsMechanismName rejects are skipped, and "plain PLAIN" keeps a single entry.
        if (!IsMechanismName(word)) continue;
        std::string name = UpperCased(word);
        if (std::find(found.sasl.begin(), found.sasl.end(), name) == found.sasl.end()) {
          found.sasl.push_back(std::move(name));
        }
      }
    }
  }
  return found;
}

}  // namespace wrenmail
