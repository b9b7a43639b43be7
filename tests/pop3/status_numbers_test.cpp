// The numbers in a "+OK" status line, read as the mailbox functions read them.
#include <gtest/gtest.h>

#include "pop3/cpop3.h"
#include "pop3_test_support.h"

namespace wrenmail::test {
namespace {

struct StatusCase {
  const char* line;
  int first;   // HowManyMsgs, and so what Query returns
  int second;  // HowManyBytes
};

const StatusCase kStatusCases[] = {
    {"+OK 2 320\r\n", 2, 320},
    {"+OK\r\n", -1, -1},
    {"+OK 0 0\r\n", 0, 0},
    {"+OK 3 1024\n", 3, 1024},
    {"+OK 7\r\n", 7, -1},
    {"+OK x 5\r\n", -1, 5},
    {"+OK  4 9\r\n", 4, 4},         // a leading blank does not count: the first number runs to the CR
    {"+OK -3 12\r\n", -1, 12},      // no count or size is negative
    {"+OK -5 -100\r\n", -1, -1},
    {"+OK 12abc 3\r\n", 12, 3},     // conversion stops at the first non-digit
    {"+OK 2 messages:\r\n", 2, -1}, // LIST's own status line
    {"+OK 1 99999999999\r\n", 1, -1},  // a number that does not fit is none
    {"+OK 99999999999999999999 1\r\n", -1, 1},
    {"+OK 2147483647 2147483648\r\n", 2147483647, -1},
};

TEST(Pop3StatusNumbers, FirstAndSecondNumberOfTheStatusLine) {
  for (const StatusCase& c : kStatusCases) {
    ScriptedPeer peer({Pop3LoggedIn().Expect().Send(c.line)});
    CPop3 session;
    session.SetTimeOut(2);
    ASSERT_EQ(session.LoginPort("127.0.0.1", peer.port(), "demo", "secret"), 0) << c.line;
    EXPECT_EQ(session.Query("STAT"), c.first) << c.line;
    EXPECT_EQ(session.HowManyMsgs(), c.first) << c.line;
    EXPECT_EQ(session.HowManyBytes(), c.second) << c.line;
    EXPECT_TRUE(peer.Finish()) << peer.Problem();
    EXPECT_EQ(peer.Transcript(), WithLogin({"STAT\r\n"}));
    session.Disconnect();
  }
}

}  // namespace
}  // namespace wrenmail::test
