// Helpers shared by the POP3 protocol tests.
#pragma once

#include <string>

#include "scripted_peer.h"
#include "wrenmail.h"
#include "last_message.h"

namespace wrenmail::test {

// Greeting, USER and PASS accepted.
inline PeerScript Pop3LoggedIn() {
  return PeerScript()
      .Send("+OK ready\r\n")
      .Expect()
      .Send("+OK\r\n")
      .Expect()
      .Send("+OK Logged in.\r\n");
}

inline const Lines kLoginLines = {"USER demo\r\n", "PASS secret\r\n"};

inline Lines WithLogin(Lines more) {
  Lines all = kLoginLines;
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

// A session logged in to the peer with a short time-out, or -1.
inline int LoginTo(const ScriptedPeer& peer, int timeout = 2) {
  const int handle = pop3_NewHandle();
  pop3_SetTimeOut(handle, timeout);
  if (pop3_LoginPort(handle, "127.0.0.1", peer.port(), "demo", "secret") != 0) {
    pop3_Quit(handle);
    return -1;
  }
  return handle;
}

}  // namespace wrenmail::test
