// Stopping a send from the host: the Cancel and a quit from a display
// callback stop it only while the server cannot yet hold the whole message,
// since the end-of-data mark leaves after the last question; once it has
// gone, the server's answer is the result. And a display callback that calls
// back into the library leaves the running send its own last message.
#include <functional>
#include <string>
#include <vector>

#include "compose_test_support.h"

namespace wrenmail::test {
namespace {

constexpr char kEndMark[] = "\r\n.\r\n";
constexpr char kAccepted[] = "I2105 250 sender ok\r\n250 rcpt ok\r\n354 go ahead\r\n250 queued\r\n";

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// One mail to bob; the server answers its data with `answer` if it gets it.
PeerScript OneMail(const std::string& answer) {
  return Greeted()
      .Expect()
      .Send("250 sender ok\r\n")
      .Expect()
      .Send("250 rcpt ok\r\n")
      .Expect()
      .Send("354 go ahead\r\n")
      .ExpectData()
      .Send(answer);
}

std::string BodyOf(size_t bytes) {
  std::string body;
  while (body.size() < bytes) body += "a line of the body, long enough to need a few chunks\r\n";
  return body;
}

// When the host stops the send.
enum class Stop {
  kCancelBeforeTheData,    // pressed while MAIL and RCPT went out
  kCancelAtTheLastUpdate,  // the meter shows the whole job
  kQuitAtTheLastUpdate,    // smtp_Quit from the display callback
  kCancelAtTheHide,        // the last block and the end mark have gone
};

struct Host {
  Stop stop = Stop::kCancelAtTheLastUpdate;
  int handle = -1;
  int job = 0;
  int updates = 0;
  int hides = 0;
  bool cancelled = false;
  bool saw_whole_job = false;
};

void OnBegin(void* context, const char*, const char*, const char*, const char*, int job) {
  static_cast<Host*>(context)->job = job;
}

void OnUpdate(void* context, const char* bytes_text, const char*, const char*, int) {
  auto& host = *static_cast<Host*>(context);
  ++host.updates;
  if (std::stoi(bytes_text) != host.job) return;
  host.saw_whole_job = true;
  if (host.stop == Stop::kCancelAtTheLastUpdate) host.cancelled = true;
  if (host.stop == Stop::kQuitAtTheLastUpdate) smtp_Quit(host.handle);
}

void OnHide(void* context) {
  auto& host = *static_cast<Host*>(context);
  ++host.hides;
  if (host.stop == Stop::kCancelAtTheHide) host.cancelled = true;
}

int Cancelled(void* context) { return static_cast<Host*>(context)->cancelled ? 1 : 0; }

struct StopCase {
  std::string name;
  size_t body_bytes;
  Stop stop;
  std::string answer;  // to the data, if the server gets all of it
  int result;
  std::string message;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class SendStopTest : public ComposeTest, public ::testing::WithParamInterface<StopCase> {
 protected:
  void TearDown() override {
    wrenmail_SetDisplayCancel(nullptr);
    ComposeTest::TearDown();
  }
};

TEST_P(SendStopTest, TheServerHasTheWholeMailOnlyWhenTheSendSaysSo) {
  const StopCase& c = GetParam();
  ScriptedPeer peer({OneMail(c.answer)});
  Host host;
  host.stop = c.stop;
  wrenmail_display display{};
  display.context = &host;
  display.meter_begin = OnBegin;
  display.meter_update = OnUpdate;
  display.meter_hide = OnHide;
  wrenmail_SetDisplay(&display);
  wrenmail_SetDisplayCancel(Cancelled);
  host.handle = Login(peer);
  ASSERT_GT(host.handle, 0) << LastMessage();
  ASSERT_EQ(smtp_SetProgressBar(host.handle, 1), 0);

  // Nothing asks while MAIL and RCPT go out: a Cancel pressed then is
  // answered at the first question, before any message data.
  host.cancelled = c.stop == Stop::kCancelBeforeTheData;
  const std::string body = BodyOf(c.body_bytes);
  EXPECT_EQ(smtp_SendMail(host.handle, "bob@example.test", nullptr, nullptr, "Hello", body.c_str(), nullptr, 0),
            c.result);
  EXPECT_EQ(LastMessage(), c.message);
  EXPECT_EQ(host.hides, 1);
  const bool delivered = c.result == 0 || c.message.rfind("E2102", 0) == 0;
  std::string composed;
  if (c.stop == Stop::kQuitAtTheLastUpdate) {
    EXPECT_EQ(smtp_Noop(host.handle), -1) << "the quit takes effect when the send returns";
  } else {
    composed = ReadWholeFile(Session(host.handle).headerFileName());
    EXPECT_EQ(Session(host.handle).state(), delivered ? SmtpState::kReady : SmtpState::kNoConnection);
  }
  DestroySmtpSessions();
  EXPECT_TRUE(peer.Finish()) << peer.Problem();

  const Lines sent = peer.Transcript();
  ASSERT_GE(sent.size(), 5u);
  EXPECT_EQ(sent[3], "DATA\r\n");
  if (delivered) {
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[4], composed);
    EXPECT_TRUE(EndsWith(sent[4], kEndMark));
    return;
  }
  EXPECT_EQ(sent.back(), "<eof>") << "the connection must be closed, not the message ended";
  for (const std::string& line : sent) EXPECT_FALSE(EndsWith(line, kEndMark)) << "the server got the end mark";
  if (c.stop == Stop::kCancelBeforeTheData) {
    EXPECT_EQ(sent.size(), 5u) << "no message data at all";
    EXPECT_EQ(host.updates, 0);
  } else {
    // Stopped at the last moment: all but the end mark was out.
    EXPECT_TRUE(host.saw_whole_job);
    ASSERT_EQ(sent.size(), 6u);
    if (!composed.empty()) {
      EXPECT_EQ(sent[4] + kEndMark, composed);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sending, SendStopTest,
    ::testing::ValuesIn(std::vector<StopCase>{
        {"SmallMailCancelledAtItsOnlyUpdate", 100, Stop::kCancelAtTheLastUpdate, "250 queued\r\n", -1,
         "E2014 Transfer stopped"},
        {"LargeMailCancelledAtItsLastUpdate", 300 * 1024, Stop::kCancelAtTheLastUpdate, "250 queued\r\n", -1,
         "E2014 Transfer stopped"},
        {"CancelPressedWhileTheEnvelopeWentOut", 100, Stop::kCancelBeforeTheData, "250 queued\r\n", -1,
         "E2014 Transfer stopped"},
        {"QuitFromTheDisplayAtTheLastUpdate", 100, Stop::kQuitAtTheLastUpdate, "250 queued\r\n", -1,
         "E2014 Transfer stopped"},
        {"CancelAfterTheEndMarkLeavesTheServersAcceptance", 100, Stop::kCancelAtTheHide, "250 queued\r\n", 0,
         kAccepted},
        {"CancelAfterTheEndMarkLeavesTheServersRefusal", 300 * 1024, Stop::kCancelAtTheHide,
         "554 5.7.1 rejected\r\n", -1, "E2102 Mail DATA failed. 554 5.7.1 rejected\r\n"},
    }),
    [](const auto& info) { return info.param.name; });

// Calls a display callback makes back into the library, and what each said.
struct Reentry {
  int busy = -1;   // the session being sent on
  int other = -1;  // another session, idle
  bool from_cancel = false;
  bool done = false;
  int other_result = -2;
  std::string other_message;
  int busy_result = -2;
  std::string busy_message;

  void CallBackIn() {
    if (done) return;
    done = true;
    other_result = smtp_Noop(other);
    other_message = LastMessage();
    busy_result = smtp_Noop(busy);
    busy_message = LastMessage();
  }
};

void UpdateCallsBackIn(void* context, const char*, const char*, const char*, int) {
  auto& r = *static_cast<Reentry*>(context);
  if (!r.from_cancel) r.CallBackIn();
}

int CancelCallsBackIn(void* context) {
  auto& r = *static_cast<Reentry*>(context);
  if (r.from_cancel) r.CallBackIn();
  return 0;
}

struct NestedCase {
  std::string name;
  bool from_cancel;
  std::string answer;
  int result;
  std::string message;
};

void PrintTo(const NestedCase& c, std::ostream* out) { *out << c.name; }

class NestedCallTest : public ComposeTest, public ::testing::WithParamInterface<NestedCase> {
 protected:
  void TearDown() override {
    wrenmail_SetDisplayCancel(nullptr);
    ComposeTest::TearDown();
  }
};

TEST_P(NestedCallTest, TheSendEndsWithItsOwnMessageAndEachInnerCallWithItsOwn) {
  const NestedCase& c = GetParam();
  ScriptedPeer peer({OneMail(c.answer)});
  ScriptedPeer other_peer({Greeted().Expect().Send("250 other ok\r\n")});
  Reentry reentry;
  reentry.from_cancel = c.from_cancel;
  reentry.busy = Login(peer);
  reentry.other = Login(other_peer);
  ASSERT_GT(reentry.busy, 0) << LastMessage();
  ASSERT_GT(reentry.other, 0) << LastMessage();
  wrenmail_display display{};
  display.context = &reentry;
  display.meter_update = UpdateCallsBackIn;
  wrenmail_SetDisplay(&display);
  wrenmail_SetDisplayCancel(CancelCallsBackIn);
  ASSERT_EQ(smtp_SetProgressBar(reentry.busy, 1), 0);

  EXPECT_EQ(smtp_SendMail(reentry.busy, "bob@example.test", nullptr, nullptr, "Hello", "Hi", nullptr, 0), c.result);
  EXPECT_EQ(LastMessage(), c.message);
  EXPECT_TRUE(reentry.done);
  EXPECT_EQ(reentry.other_result, 0);
  EXPECT_EQ(reentry.other_message, "I2105 250 other ok\r\n");
  EXPECT_EQ(reentry.busy_result, -1);
  EXPECT_EQ(reentry.busy_message, "E2013 Session busy: another call on this session is still running");
  DestroySmtpSessions();
  EXPECT_TRUE(peer.Finish()) << peer.Problem();
  EXPECT_TRUE(other_peer.Finish()) << other_peer.Problem();
}

INSTANTIATE_TEST_SUITE_P(
    Sending, NestedCallTest,
    ::testing::ValuesIn(std::vector<NestedCase>{
        {"RefusedSendFromTheMeter", false, "554 5.7.1 rejected\r\n", -1,
         "E2102 Mail DATA failed. 554 5.7.1 rejected\r\n"},
        {"AcceptedSendFromTheMeter", false, "250 queued\r\n", 0, kAccepted},
        {"RefusedSendFromTheCancel", true, "554 5.7.1 rejected\r\n", -1,
         "E2102 Mail DATA failed. 554 5.7.1 rejected\r\n"},
        {"AcceptedSendFromTheCancel", true, "250 queued\r\n", 0, kAccepted},
    }),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace wrenmail::test
