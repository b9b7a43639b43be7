// What the SMTP protocol tests share: a login against the scripted peer with
// short time-outs, and readers for the last message and the reply text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/library_state.h"
#include "frame/messages.h"
#include "scripted_peer.h"
#include "smtp/smtp_sessions.h"
#include "wrenmail.h"
#include "last_message.h"

namespace wrenmail::test {

inline constexpr char kHelo[] = "HELO example.test\r\n";
inline constexpr char kMailFrom[] = "MAIL FROM: <ann@example.test>\r\n";

// A peer that greets and accepts HELO; the test's own steps follow.
inline PeerScript Greeted() { return PeerScript().Send("220 peer ready\r\n").Expect().Send("250 hello\r\n"); }

// The whole reply text of a session, NUL bytes included.
inline std::string ReplyText(int handle) {
  char probe[1];
  const int length = smtp_GetReply(handle, probe, 1);
  if (length < 0) return "<no session>";
  std::vector<char> text(static_cast<size_t>(length) + 1);
  smtp_GetReply(handle, text.data(), length + 1);
  return std::string(text.data(), static_cast<size_t>(length));
}

class SmtpPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_timeout_ = smtp_DefaultTimeOut(2);
    ClearLastMsg();
  }
  void TearDown() override {
    DestroySmtpSessions();
    smtp_DefaultTimeOut(previous_timeout_);
  }
  static int Login(const ScriptedPeer& peer, const char* full_name = "Ann Example") {
    return smtp_LoginMailPort("127.0.0.1", peer.port(), full_name, "ann", "example.test");
  }
  static CSmtp& Session(int handle) { return *SmtpSessions().Find(handle); }

  int previous_timeout_ = 60;
};

}  // namespace wrenmail::test
