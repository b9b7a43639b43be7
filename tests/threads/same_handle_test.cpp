// Two threads on one handle: the second call is refused with E2013 while the
// first is still running, a quit from the other thread is refused too rather
// than kept for later, and each thread reads back its own last message.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "pop3_test_support.h"

namespace wrenmail::test {
namespace {

const char kBusy[] = "E2013 Session busy: another call on this session is still running";

struct Intruder {
  int handle = -1;
  int updates = 0;
  int call_result = 0;
  std::string call_message;
  int quit_result = 0;
  std::string quit_message;
  int own_result = -2;
};
Intruder g_intruder;

// Runs on the retrieving thread, inside its transfer: another thread tries
// the same handle and is joined before the transfer goes on.
void TryFromAnotherThread(void*, const char*, const char*, const char*, int) {
  Intruder& r = g_intruder;
  if (r.updates++ != 0) return;
  std::thread other([&r] {
    r.call_result = pop3_GetMailSize(r.handle, 1);
    r.call_message = LastMessage();
    r.quit_result = pop3_Quit(r.handle);
    r.quit_message = LastMessage();
    const int own = pop3_NewHandle();
    r.own_result = own > 0 ? 0 : -1;
    pop3_Quit(own);
  });
  other.join();
}

TEST(SameHandle, ACallFromAnotherThreadIsRefusedWhileTheFirstRuns) {
  std::string lines;
  for (int i = 0; i < 2000; ++i) lines += "line " + std::to_string(i) + "\r\n";
  ScriptedPeer peer({Pop3LoggedIn()
                         .Expect()
                         .Send("+OK 1 " + std::to_string(lines.size()) + "\r\n")
                         .Expect()
                         .Send("+OK\r\n" + lines + ".\r\n")
                         .Expect()
                         .Send("+OK bye\r\n")});
  g_intruder = Intruder();
  g_intruder.handle = LoginTo(peer);
  ASSERT_GT(g_intruder.handle, 0);
  wrenmail_display display{};
  display.meter_update = TryFromAnotherThread;
  wrenmail_SetDisplay(&display);
  ASSERT_EQ(pop3_SetProgressBar(g_intruder.handle, 1), 0);

  const int retrieved = pop3_RetrieveMail(g_intruder.handle, 1);
  const std::string retrieved_message = LastMessage();
  wrenmail_SetDisplay(nullptr);

  EXPECT_EQ(g_intruder.updates > 1, true) << "the transfer stopped at the other thread's calls";
  EXPECT_EQ(g_intruder.call_result, -1);
  EXPECT_EQ(g_intruder.call_message, kBusy);
  EXPECT_EQ(g_intruder.quit_result, -1);
  EXPECT_EQ(g_intruder.quit_message, kBusy);
  EXPECT_EQ(g_intruder.own_result, 0) << "the other thread could not open a session of its own";
  // The retrieval went on to the end, and its words are this thread's own.
  EXPECT_EQ(retrieved, static_cast<int>(lines.size())) << retrieved_message;
  EXPECT_EQ(retrieved_message.find("E2013"), std::string::npos) << retrieved_message;
  // The refused quit left the session in place.
  EXPECT_EQ(pop3_Quit(g_intruder.handle), 0) << LastMessage();
  EXPECT_TRUE(peer.Finish()) << peer.Problem();
}

// The last message belongs to the thread whose call set it.
TEST(SameHandle, EachThreadReadsItsOwnLastMessage) {
  EXPECT_EQ(pop3_Noop(987654), -1);
  const std::string here = LastMessage();
  std::string there;
  std::thread other([&there] {
    const int own = pop3_NewHandle();
    pop3_Quit(own);
    there = LastMessage();
  });
  other.join();
  EXPECT_EQ(LastMessage(), here);
  EXPECT_NE(there, here);
}

}  // namespace
}  // namespace wrenmail::test
