/*
 * Exercises the session frame. RunSession looks a handle up in a SessionList, optionally clears
 * the session's reply, runs the operation and optionally reports the reply as the last message.
 * Lookup failures and thrown exceptions become -1 with a message. A fake session records each step
 * in the fixture's vector, so the order of steps can be compared. Other tests check that handles
 * are positive, unique across lists and stable when other entries are removed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame.h"
#include "messages.h"
#include "session_list.h"

namespace wrenmail {
namespace {

// The smallest thing the frame can run: it records the steps it saw.
struct FakeSession {
  std::string reply;
  // Points at the fixture's steps_, which outlives every session held in the lists.
  std::vector<std::string>* steps;
  void ClearReply() {
    reply.clear();
    steps->push_back("clear");
  }
  void ReportReply() {
    steps->push_back("report");
    // An empty reply adds no message.
    if (!reply.empty()) SetLastMsg(kI2105, reply.c_str());
  }
};

class FrameTest : public ::testing::Test {
 protected:
  int Open(std::string reply = "250 ok") {
    return list_.Insert(std::make_unique<FakeSession>(FakeSession{std::move(reply), &steps_}));
  }

  // The operation appends "op" and sets a new reply, so a chosen report step shows "250 done"
  // rather than the reply the session was opened with.
  int Run(int handle, unsigned steps, int result = 0) {
    return RunSession(list_, handle, steps, [&](FakeSession& session) {
      steps_.push_back("op");
      session.reply = "250 done";
      return result;
    });
  }

  SessionList<FakeSession> list_;
  // A second list of the same type, used to make handles that list_ must reject.
  SessionList<FakeSession> other_family_;
  std::vector<std::string> steps_;
};

TEST_F(FrameTest, EmptyListAnswersE2000BeforeLookingAtTheHandle) {
  // The other list now holds an entry, yet list_ is still empty, so even a handle that exists
  // elsewhere gets E2000.
  const int foreign = other_family_.Insert(nullptr);
  for (int handle : {1, -1, 0, foreign}) {
    SetLastMsg(kE2103);  // cleared on entry
    EXPECT_EQ(Run(handle, kReplySteps), -1);
    EXPECT_EQ(LastMsg(), "E2000 There is no opened handle");
  }
  EXPECT_TRUE(steps_.empty());
}

TEST_F(FrameTest, UnknownStaleAndForeignHandlesAnswerE1200) {
  const int live = Open();
  const int stale = Open();
  list_.Remove(stale);
  const int foreign = other_family_.Insert(std::make_unique<FakeSession>(FakeSession{"", &steps_}));
  // A null entry is answered like a removed handle.
  const int empty_entry = list_.Insert(nullptr);
  for (int handle : {stale, foreign, empty_entry, 0, -1, live + 1000}) {
    EXPECT_EQ(Run(handle, kReplySteps), -1) << handle;
    EXPECT_EQ(LastMsg(), "E1200 Invalid handle") << handle;
  }
  EXPECT_TRUE(steps_.empty());
  // The live handle still runs, and the operation's own result comes back unchanged.
  EXPECT_EQ(Run(live, kReplySteps, 7), 7);
}

TEST_F(FrameTest, ReplyStepsRunAroundTheOperationAsChosen) {
  const int handle = Open("220 greeting");
  struct StepCase {
    unsigned steps;
    std::vector<std::string> expected;
    std::string message;
  };
  const StepCase cases[] = {
      {kReplySteps, {"clear", "op", "report"}, "I2105 250 done"},
      {kClearReply, {"clear", "op"}, ""},
      {kReportReply, {"op", "report"}, "I2105 250 done"},
      {kNoReplySteps, {"op"}, ""},
  };
  for (const StepCase& c : cases) {
    steps_.clear();
    EXPECT_EQ(Run(handle, c.steps), 0);
    EXPECT_EQ(steps_, c.expected);
    EXPECT_EQ(LastMsg(), c.message);
  }
}

TEST_F(FrameTest, ReportReplyNeverOverwritesTheOperationsOwnMessage) {
  const int handle = Open();
  // The operation stores its own message before the report step, and the expected text shows the
  // report does not replace it.
  const int result = RunSession(list_, handle, kReplySteps, [](FakeSession& session) {
    session.reply = "550 no such user";
    SetLastMsg(kE2100, session.reply.c_str());
    return -1;
  });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(LastMsg(), "E2100 550 no such user");
}

TEST_F(FrameTest, NothingThrownCrossesTheFrame) {
  const int handle = Open();
  // bad_alloc becomes the out-of-memory message and any other exception a system error, both with
  // -1.
  EXPECT_EQ(RunSession(list_, handle, kReplySteps,
                       [](FakeSession&) -> int { throw std::bad_alloc(); }),
            -1);
  EXPECT_EQ(LastMsg(), "S2003 Out of memory");
  EXPECT_EQ(RunSession(list_, handle, kReplySteps,
                       [](FakeSession&) -> int { throw std::runtime_error("x"); }),
            -1);
  EXPECT_EQ(LastMsg(), "E0300 System error");
}

TEST_F(FrameTest, HandlesArePositiveUniqueAndStableAcrossOtherChanges) {
  std::set<int> seen;
  std::vector<int> handles;
  for (int i = 0; i < 50; ++i) {
    // Odd turns open sessions in list_ and even turns insert into the other list, so uniqueness is
    // checked across both lists.
    const int handle = i % 2 ? Open("s" + std::to_string(i)) : other_family_.Insert(nullptr);
    EXPECT_GT(handle, 0);
    EXPECT_TRUE(seen.insert(handle).second) << handle;
    if (i % 2) handles.push_back(handle);
  }
  const int kept = handles.back();
  const std::string kept_reply = list_.Find(kept)->reply;
  // Removes all but the last session, which must still be found with its original reply.
  for (size_t i = 0; i + 1 < handles.size(); ++i) list_.Remove(handles[i]);
  ASSERT_NE(list_.Find(kept), nullptr);
  EXPECT_EQ(list_.Find(kept)->reply, kept_reply);
  EXPECT_EQ(list_.Find(handles.front()), nullptr);
}

TEST(HandleIssue, NeverHandsOutALiveValue) {
  std::set<int> live;
  // After one handle is released, each new handle must avoid every value still live, whether or
  // not the released value comes back.
  for (int i = 0; i < 100; ++i) live.insert(IssueHandle());
  EXPECT_EQ(live.size(), 100u);
  const int released = *live.begin();
  ReleaseHandle(released);
  live.erase(released);
  for (int i = 0; i < 100; ++i) {
    const int handle = IssueHandle();
    EXPECT_EQ(live.count(handle), 0u);
    live.insert(handle);
  }
  for (int handle : live) ReleaseHandle(handle);
}

}  // namespace
}  // namespace wrenmail
