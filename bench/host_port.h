// A host setting may carry a port ("127.0.0.1:2525"). The library's plain
// logins always use the service ports (25, 110); a private server on another
// port is reached through the login functions that take a port.
#pragma once

#include <QString>

struct HostPort {
  QString host;
  int port = 0;  // 0: the service's standard port
};

// "name:port" and "[v6 address]:port" with a port from 1 to 65535 are split;
// "[v6 address]" loses its brackets; anything else (a bare "::1" too) is a
// host.
HostPort SplitHostPort(const QString& text);
