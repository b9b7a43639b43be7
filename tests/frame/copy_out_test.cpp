/*
 * Checks how the last-message getters copy the stored text into a caller's buffer. The result
 * counts the characters left out. Sizes below one return -1 and write nothing. Both exported names
 * read the same message without clearing it. Each case clears and then sets the message, so the
 * text under test is known.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "messages.h"
#include "wrenmail.h"

namespace wrenmail {
namespace {

struct CopyCase {
  int size;
  int result;
  const char* stored;
};

// "E2000 There is no opened handle" is 31 characters long.
const CopyCase kCopyCases[] = {
    {10, 22, "E2000 The"},
    {31, 1, "E2000 There is no opened handl"},
    {32, 0, "E2000 There is no opened handle"},
    {200, 0, "E2000 There is no opened handle"},
    {1, 31, ""},
};

TEST(LastMsgCopyOut, FollowsTheCopyOutRuleForEverySize) {
  for (const CopyCase& c : kCopyCases) {
    ClearLastMsg();
    SetLastMsg(kE2000);
    // Eight guard '#' bytes follow the size. At size 10, nine characters and the NUL fit, so 31 -
    // 9 = 22 characters are left out.
    std::string buffer(static_cast<size_t>(c.size) + 8, '#');
    EXPECT_EQ(smtp_LastMsg(buffer.data(), c.size), c.result) << "size " << c.size;
    EXPECT_STREQ(buffer.c_str(), c.stored) << "size " << c.size;
    // Nothing past the caller's size is touched.
    EXPECT_EQ(buffer.substr(static_cast<size_t>(c.size)), std::string(8, '#'));
  }
}

TEST(LastMsgCopyOut, SizeBelowOneWritesNothing) {
  ClearLastMsg();
  SetLastMsg(kE2000);
  char buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(smtp_LastMsg(buffer, 0), -1);
  EXPECT_EQ(smtp_LastMsg(buffer, -5), -1);
  EXPECT_EQ(buffer[0], 'x');
}

TEST(LastMsgCopyOut, EmptyMessageGivesEmptyTextAndZero) {
  ClearLastMsg();
  char buffer[8] = "junk";
  EXPECT_EQ(pop3_LastMsg(buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
}

TEST(LastMsgCopyOut, BothNamesReadTheSameMessageAndNeitherClearsIt) {
  ClearLastMsg();
  SetLastMsg(kE2106, "nobody");
  char first[64];
  char second[64];
  EXPECT_EQ(smtp_LastMsg(first, sizeof first), 0);
  EXPECT_EQ(pop3_LastMsg(second, sizeof second), 0);
  EXPECT_STREQ(first, "E2106 Invalid address: nobody");
  EXPECT_STREQ(second, first);
}

}  // namespace
}  // namespace wrenmail
