// A display callback runs inside a transfer and may call back into the
// library: calls on the busy session are refused, a quit of it stops the
// transfer and frees the session only when the transfer has returned, and
// other sessions work as usual.
#include <gtest/gtest.h>

#include <string>

#include "pop3_test_support.h"

namespace wrenmail::test {
namespace {

struct Reentry {
  int handle = -1;
  int other = -1;
  int updates = 0;
  int busy_result = 0;
  std::string busy_message;
  int other_expected = -3;
  int other_result = -2;
  int quit_result = -2;
  std::string quit_message;
};
Reentry g_reentry;

void CallBackIn(void*, const char*, const char*, const char*, int) {
  Reentry& r = g_reentry;
  if (r.updates++ != 0) return;
  r.busy_result = pop3_GetMailSize(r.handle, 1);
  r.busy_message = LastMessage();
  r.other_result = pop3_GetAttachCount(r.other);
  r.quit_result = pop3_Quit(r.handle);
  r.quit_message = LastMessage();
}

TEST(Pop3CallbackReentry, QuitFromTheMeterStopsTheTransferAndFreesTheSessionAfterIt) {
  const std::string body = "A: b\r\n\r\n" + std::string(200000, 'x') + "\r\n";
  std::string lines;
  for (int i = 0; i < 2000; ++i) lines += "line " + std::to_string(i) + "\r\n";
  ScriptedPeer peer({Pop3LoggedIn()
                         .Expect()
                         .Send("+OK 1 " + std::to_string(lines.size()) + "\r\n")
                         .Expect()
                         .Send("+OK\r\n" + lines + ".\r\n")
                         .Expect(2000)});
  g_reentry = Reentry();
  g_reentry.handle = LoginTo(peer);
  ASSERT_GT(g_reentry.handle, 0);
  g_reentry.other = pop3_NewHandle();
  ASSERT_GT(g_reentry.other, 0);
  g_reentry.other_expected = pop3_GetAttachCount(g_reentry.other);
  wrenmail_display display{};
  display.meter_update = CallBackIn;
  wrenmail_SetDisplay(&display);
  ASSERT_EQ(pop3_SetProgressBar(g_reentry.handle, 1), 0);

  pop3_RetrieveMail(g_reentry.handle, 1);
  wrenmail_SetDisplay(nullptr);

  EXPECT_EQ(g_reentry.updates, 1) << "the transfer went on after the quit";
  EXPECT_EQ(g_reentry.busy_result, -1);
  EXPECT_EQ(g_reentry.busy_message, "E2013 Session busy: another call on this session is still running");
  EXPECT_EQ(g_reentry.other_result, g_reentry.other_expected);
  EXPECT_EQ(g_reentry.quit_result, 0);
  EXPECT_EQ(g_reentry.quit_message, "I2304 Session closed successfully");
  // The session is gone now, the other one still works.
  EXPECT_EQ(pop3_Noop(g_reentry.handle), -1);
  EXPECT_EQ(LastMessage(), "E1200 Invalid handle");
  EXPECT_EQ(pop3_GetAttachCount(g_reentry.other), g_reentry.other_expected);
  EXPECT_EQ(pop3_Quit(g_reentry.other), 0);
  peer.Finish();
}

}  // namespace
}  // namespace wrenmail::test
