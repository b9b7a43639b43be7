// What an SMTP server offers, read from its EHLO reply.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wrenmail {

struct SmtpCapabilities {
  bool starttls = false;
  bool pipelining = false;
  bool eightbitmime = false;
  bool size_offered = false;
  long long size = 0;  // the SIZE limit in bytes; 0: none given
  // SASL mechanisms of "AUTH" and the old form "AUTH=", upper-cased, each
  // once, in the order offered. Only well-formed names (at most 20 of
  // A-Z 0-9 - _) are kept, so a name taken from here is safe to show.
  std::vector<std::string> auth;

  bool OffersAuth(std::string_view mechanism) const;
};

// Reads the whole EHLO reply as the reply reader gathers it ("250-host\r\n
// 250-STARTTLS\r\n...250 SIZE 1000\r\n"; LF alone ends a line too). The first
// line greets and is skipped; keywords are matched without regard to case;
// lines that are not understood are ignored.
SmtpCapabilities ParseEhloReply(std::string_view reply);

// Whether text is a well-formed SASL mechanism name (upper case or lower).
bool IsMechanismName(std::string_view text);
// text in upper case (ASCII letters only).
std::string UpperCased(std::string_view text);
// The next blank-separated word of a capability line, which rest moves past.
std::string_view NextWord(std::string_view& rest);

}  // namespace wrenmail
