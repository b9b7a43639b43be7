#include <gtest/gtest.h>

#include <string>

#include "messages.h"
#include "temp_dir.h"
#include "trace.h"
#include "wrenmail.h"

namespace wrenmail {
namespace {

std::string Formatted() { return std::string(LastMsg()); }

TEST(Messages, EveryUsedEntryHasItsCodeAndFitsItsField) {
  // The index of an entry is the last two digits of its code.
  for (int table = 0; table <= 5; ++table) {
    for (int index = 0; index < 20; ++index) {
      const char* format = MessageFormat(table, index);
      if (format == nullptr) continue;
      ASSERT_LT(std::string(format).size(), static_cast<size_t>(kMessageEntrySize));
      const std::string code(format, 6);
      EXPECT_TRUE(std::string("SEWI").find(code[0]) != std::string::npos) << format;
      EXPECT_EQ(std::stoi(code.substr(3, 2)), index) << format;
      EXPECT_EQ(code[5], ' ') << format;
    }
  }
}

TEST(Messages, UnusedSlotsAreEmpty) {
  EXPECT_EQ(MessageFormat(2, 4), nullptr);
  EXPECT_EQ(MessageFormat(4, 15), nullptr);
  EXPECT_EQ(MessageFormat(5, 12), nullptr);  // 11 is the Windows build's "no TLS"
  EXPECT_EQ(MessageFormat(6, 0), nullptr);
  EXPECT_EQ(MessageFormat(-1, 0), nullptr);
}

TEST(Messages, PrecisionsCutStringArguments) {
  const std::string long_address(300, 'a');
  ClearLastMsg();
  SetLastMsg(kE2106, long_address.c_str());
  EXPECT_EQ(Formatted(), "E2106 Invalid address: " + std::string(80, 'a'));

  const std::string long_reply(600, 'r');
  ClearLastMsg();
  SetLastMsg(kI2105, long_reply.c_str());
  EXPECT_EQ(Formatted(), "I2105 " + std::string(200, 'r'));

  ClearLastMsg();
  SetLastMsg(kE2402, long_address.c_str(), "Connection refused");
  EXPECT_EQ(Formatted(),
            "E2402 Error connecting to " + std::string(80, 'a') + ": Connection refused");

  ClearLastMsg();
  SetLastMsg(kE2303, "PASS xxxx");
  EXPECT_EQ(Formatted(), "E2303 Error sending \"PASS xxxx\", possible connection severed");
}

// Hosts print the last message: a text's control characters, NUL and DEL
// are shown as codes there; CR, LF and TAB, which lay out a reply, and bytes
// above 127 (UTF-8) stay as they are.
TEST(Messages, ControlCharactersOfATextAreShownAsCodes) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"250 ok", "250 ok"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
      {std::string("cut\0here", 8), "cut\\x00here"},
      {"\x01\x1f\x7f", "\\x01\\x1F\\x7F"},
      {"a\r\nb\tc\n", "a\r\nb\tc\n"},
      {"Gr\xc3\xbc\xc3\x9f" "e \xff", "Gr\xc3\xbc\xc3\x9f" "e \xff"},
  };
  for (const auto& c : cases) {
    ClearLastMsg();
    SetLastMsg(kI2105, c.text);
    EXPECT_EQ(Formatted(), "I2105 " + c.shown) << c.shown;
  }
  // A C string argument is shown the same way.
  ClearLastMsg();
  SetLastMsg(kE2106, "x\x1b[1mbold");
  EXPECT_EQ(Formatted(), "E2106 Invalid address: x\\x1B[1mbold");
}

TEST(Messages, PrecisionCountsTheGivenCharactersAndNoCodeIsCut) {
  std::string eighty_codes;
  for (int i = 0; i < 80; ++i) eighty_codes += "\\x07";
  ClearLastMsg();
  SetLastMsg(kE2106, std::string(80, '\x07') + "left out");
  EXPECT_EQ(Formatted(), "E2106 Invalid address: " + eighty_codes);

  // 200 ESC are taken, and shown they outgrow the field: it ends with the
  // last code that fits whole (6 + 126 * 4 = 510 of its 511 characters).
  ClearLastMsg();
  SetLastMsg(kI2105, std::string(300, '\x1b'));
  const std::string shown = Formatted();
  EXPECT_EQ(shown.size(), 510u);
  EXPECT_EQ(shown.substr(shown.size() - 8), "\\x1B\\x1B");
}

TEST(Messages, FirstMessageWins) {
  ClearLastMsg();
  SetLastMsg(kE2414, "nowhere.invalid");
  SetLastMsg(kE2104);
  EXPECT_EQ(Formatted(), "E2414 Error unknown host: nowhere.invalid");
  ClearLastMsg();
  EXPECT_FALSE(HasLastMsg());
  SetLastMsg(kE2104);
  EXPECT_EQ(Formatted(), "E2104 Error establishing session with mail server");
}

TEST(Messages, EmptySlotReportsAnInternalError) {
  ClearLastMsg();
  SetLastMsg(Message{kReaderTable, 9, nullptr});
  EXPECT_EQ(Formatted(), "S2001 internal error: unknown type 209");
}

TEST(Messages, OnlyTheStoredMessageIsTraced) {
  test::TempDir dir;
  const std::string log = dir.File("trace.log");
  ASSERT_EQ(smtp_EnableLog(log.c_str(), 1), 0);
  ClearLastMsg();
  SetLastMsg(kE2103);
  SetLastMsg(kE2107);
  ASSERT_EQ(smtp_DisableLog(), 0);
  const std::string text = test::ReadWholeFile(log);
  EXPECT_NE(text.find("Set LastMsg: E2103 Command out of sync.\n"), std::string::npos);
  EXPECT_EQ(text.find("E2107"), std::string::npos);
}

}  // namespace
}  // namespace wrenmail
