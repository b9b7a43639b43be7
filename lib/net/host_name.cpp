#include "net/host_name.h"

#include <cstring>

#include "net/socket_api.h"

namespace wrenmail {

HostName ReadHost(std::string_view written) {
  if (written.size() > 2 && written.front() == '[' && written.back() == ']') {
    written = written.substr(1, written.size() - 2);
  }
  HostName host;
  host.text = std::string(written);
  if (host.text.empty() || host.text.find('\0') != std::string::npos) return host;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, host.text.c_str(), &v6) == 1) {
    char text[INET6_ADDRSTRLEN] = "";
    if (::inet_ntop(AF_INET6, &v6, text, sizeof text) != nullptr) {
      host.kind = HostName::Kind::kIpv6;
      host.text = text;
    }
    return host;
  }
  // The resolver's own numeric reading, not a stricter one of ours: the
  // shortened and hexadecimal forms it accepts connect to an address, and
  // that address is what the certificate has to name.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.text.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return host;
  char text[INET_ADDRSTRLEN] = "";
  if (found->ai_family == AF_INET && found->ai_addrlen >= sizeof(sockaddr_in)) {
    sockaddr_in v4{};
    std::memcpy(&v4, found->ai_addr, sizeof v4);
    if (::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text) != nullptr) {
      host.kind = HostName::Kind::kIpv4;
      host.text = text;
    }
  }
  ::freeaddrinfo(found);
  return host;
}

}  // namespace wrenmail
