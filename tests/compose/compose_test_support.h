// What the composition tests share: a fixed clock and local zone so every
// composed byte is known, a private temporary directory for the session
// files, logins against the scripted peer, and sessions made without a
// server for the attachment cases.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frame/library_state.h"
#include "frame/messages.h"
#include "host_command.h"
#include "scripted_peer.h"
#include "smtp/mail_clock.h"
#include "smtp/smtp_sessions.h"
#include "temp_dir.h"
#include "test_environment.h"
#include "wrenmail.h"
#include "last_message.h"

namespace wrenmail::test {

// Fri, 05 Jan 2001 08:05:07 UTC; 09:05:07 in the tests' zone (one hour east).
inline constexpr std::time_t kFixedNow = 978681907;
inline std::time_t FixedClock() { return kFixedNow; }
inline constexpr char kTestZone[] = "CET-1";
inline constexpr char kDateLine[] = "Date: Fri, 05 Jan 2001 09:05:07 +0100\r\n";
// The boundary is random: expected texts carry this mark where the wire has
// the boundary, and WithBoundary puts the message's own in its place.
inline constexpr char kBoundary[] = "{{boundary}}";

// The boundary parameter of the message's multipart Content-Type line; empty
// when it has none.
inline std::string BoundaryOf(const std::string& message) {
  static constexpr char kParam[] = "Content-Type: multipart/mixed; boundary=\"";
  const std::size_t at = message.find(kParam);
  if (at == std::string::npos) return {};
  const std::size_t from = at + sizeof kParam - 1;
  const std::size_t end = message.find('"', from);
  return end == std::string::npos ? std::string() : message.substr(from, end - from);
}

inline std::string WithBoundary(std::string expected, const std::string& boundary) {
  const std::string mark = kBoundary;
  for (std::size_t at = expected.find(mark); at != std::string::npos; at = expected.find(mark, at + boundary.size())) {
    expected.replace(at, mark.size(), boundary);
  }
  return expected;
}

inline constexpr char kHelo[] = "HELO example.test\r\n";
inline constexpr char kMailFrom[] = "MAIL FROM: <ann@example.test>\r\n";
inline constexpr char kRcptBob[] = "RCPT TO: <bob@example.test>\r\n";
inline constexpr char kFromLine[] = "From: \"Ann Example\" <ann@example.test>\r\n";

// Sets TZ for the life of the object.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    SetEnvVar("TZ", zone);
    tzset();
  }
  ~ScopedZone() {
    if (had_) {
      SetEnvVar("TZ", old_.c_str());
    } else {
      UnsetEnvVar("TZ");
    }
    tzset();
  }
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

// A peer that greets and accepts HELO; the test's own steps follow.
inline PeerScript Greeted() { return PeerScript().Send("220 peer ready\r\n").Expect().Send("250 hello\r\n"); }

// Greeted, then one accepted mail to `recipients` recipients; the message
// data is recorded as one transcript entry.
inline PeerScript AcceptsOneMail(PeerScript script, int recipients = 1) {
  script.Expect().Send("250 sender ok\r\n");
  for (int i = 0; i < recipients; ++i) script.Expect().Send("250 rcpt ok\r\n");
  return script.Expect().Send("354 go ahead\r\n").ExpectData().Send("250 queued\r\n");
}

class ComposeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMailClock(FixedClock);
    smtp_SetTimeZone("");
    previous_timeout_ = smtp_DefaultTimeOut(2);
    previous_temp_dir_ = State().temp_dir;
    State().temp_dir = temp_.path();
    ClearLastMsg();
  }
  void TearDown() override {
    DestroySmtpSessions();
    wrenmail_SetDisplay(nullptr);
    State().temp_dir = previous_temp_dir_;
    smtp_DefaultTimeOut(previous_timeout_);
    smtp_SetTimeZone("");
    SetMailClock(nullptr);
  }

  static int Login(const ScriptedPeer& peer) {
    return smtp_LoginMailPort("127.0.0.1", peer.port(), "Ann Example", "ann", "example.test");
  }
  // A session in the list with no server behind it: enough for attachments.
  static int Offline() {
    return SmtpSessions().Insert(std::make_unique<CSmtp>("Ann Example", "ann", "example.test"));
  }
  static CSmtp& Session(int handle) { return *SmtpSessions().Find(handle); }

  // A file of the given bytes in the test's folder; returns its path.
  std::string Input(const std::string& name, const std::string& bytes) {
    const std::string path = inputs_.File(name);
    WriteWholeFile(path, bytes);
    return path;
  }

  ScopedZone zone_{kTestZone};
  TempDir temp_;    // the library's temporary directory
  TempDir inputs_;  // files to attach
  int previous_timeout_ = 60;
  std::string previous_temp_dir_;
};

// What one of the Python readers in this folder prints for a message
// (script: its file name here), a line each, at most 100 lines.
inline std::vector<std::string> PythonLines(const char* script, const std::string& message,
                                            const TempDir& dir) {
  const std::string path = dir.File("sent.eml");
  WriteWholeFile(path, message);
  const std::string command = std::string("/usr/bin/python3 ") + WRENMAIL_SOURCE_DIR + "/tests/compose/" +
                              script + " '" + HostPath(path) + "'";
  std::vector<std::string> lines;
  std::istringstream output(RunOnHost(command).output);
  std::string text;
  for (int n = 0; n < 100 && std::getline(output, text); ++n) lines.push_back(text);
  return lines;
}

// The transcript's data entry without the final dot line.
inline std::string MessageOf(const std::string& data) { return data.substr(0, data.size() - 3); }

}  // namespace wrenmail::test
