// The one reading of a host as the caller wrote it. The connect and the TLS
// checks both take it from here, so the address a connection goes to is the
// address its certificate must name, and a literal never goes out as SNI.
#pragma once

#include <string>
#include <string_view>

namespace wrenmail {

struct HostName {
  enum class Kind { kName, kIpv4, kIpv6 };
  Kind kind = Kind::kName;
  // A name as written (without brackets); an address in its usual form
  // ("127.1" reads as "127.0.0.1", "[::1]" as "::1").
  std::string text;

  bool IsAddress() const { return kind != Kind::kName; }
};

// An IPv6 or IPv4 literal may stand in brackets, as in a URL or an SMTP
// address literal. Whatever the platform's resolver would read as an IPv4
// number without a lookup ("127.1", "0x7f.0.0.1") is that address: the
// certificate is checked against the address actually connected to.
HostName ReadHost(std::string_view written);

}  // namespace wrenmail
