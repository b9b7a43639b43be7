// What a POP3 server offers, read from its CAPA answer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wrenmail {

struct Pop3Capabilities {
  bool stls = false;
  bool user = false;  // USER and PASS
  // The SASL mechanisms, upper-cased, each once, well-formed names only.
  std::vector<std::string> sasl;

  bool OffersSasl(std::string_view mechanism) const;
};

// Reads the lines of a CAPA answer. A leading "+OK" status line is skipped
// and the "." line ends the list, so both the whole answer and only its
// lines may be given; LF alone ends a line too. Keywords are matched without
// regard to case; unknown ones are ignored.
Pop3Capabilities ParseCapaLines(std::string_view lines);

}  // namespace wrenmail
