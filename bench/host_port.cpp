#include "host_port.h"

namespace {

// 1 to 65535 in at most five digits; 0 for anything else.
int PortOf(const QString& digits) {
  if (digits.isEmpty() || digits.size() > 5) return 0;
  for (QChar c : digits) {
    if (!c.isDigit()) return 0;
  }
  const int port = digits.toInt();
  return port >= 1 && port <= 65535 ? port : 0;
}

}  // namespace

HostPort SplitHostPort(const QString& text) {
  HostPort result{text.trimmed(), 0};
  const QString& host = result.host;
  // An IPv6 address with a port goes in brackets: "[::1]:2525", or "[::1]".
  if (host.startsWith(QLatin1Char('['))) {
    const qsizetype close = host.indexOf(QLatin1Char(']'));
    if (close < 2) return result;
    const QString address = host.mid(1, close - 1);
    const QString rest = host.mid(close + 1);
    if (rest.isEmpty()) return HostPort{address, 0};
    if (!rest.startsWith(QLatin1Char(':'))) return result;
    const int port = PortOf(rest.mid(1));
    return port != 0 ? HostPort{address, port} : result;
  }
  // More than one colon: a bare IPv6 address, which has no port.
  const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
  if (colon <= 0 || host.indexOf(QLatin1Char(':')) != colon) return result;
  const int port = PortOf(host.mid(colon + 1));
  if (port == 0) return result;
  return HostPort{host.left(colon), port};
}
