#include "host_port.h"

HostPort SplitHostPort(const QString& text) {
  HostPort result{text.trimmed(), 0};
  const qsizetype colon = result.host.lastIndexOf(QLatin1Char(':'));
  if (colon <= 0 || result.host.indexOf(QLatin1Char(':')) != colon) return result;
  const QString digits = result.host.mid(colon + 1);
  if (digits.isEmpty() || digits.size() > 5) return result;
  for (QChar c : digits) {
    if (!c.isDigit()) return result;
  }
  const int port = digits.toInt();
  if (port < 1 || port > 65535) return result;
  return HostPort{result.host.left(colon), port};
}
