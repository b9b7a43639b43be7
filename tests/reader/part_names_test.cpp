// Names that are not ASCII: a part's UTF-8 file name from RFC 2231 and
// encoded-word forms, and saving under such a name when no path is given.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frame/messages.h"
#include "reader_fixture.h"
#include "wrenmail.h"

namespace wrenmail::test {
namespace {

struct NameCase {
  int part;             // counted from 1, as callers count
  const char* utf8;     // wrenmail_GetAttachedNameUtf8
  const char* today;    // pop3_GetAttachedName, unchanged
  const char* saved_as; // pop3_SaveAttachedTo with no path; nullptr: refused
};

const NameCase kCases[] = {
    {1, "\u00dcbersicht 2026.pdf", "", "\u00dcbersicht 2026.pdf"},
    {2, "\u5831\u544a.docx", "", "\u5831\u544a.docx"},
    // A quoted name is used as it stands, as before.
    {3, "\u5831\u544a.docx", "=?UTF-8?B?5aCx5ZGKLmRvY3g=?=", "=?UTF-8?B?5aCx5ZGKLmRvY3g=?="},
    {4, "Gr\u00fc\u00dfe.txt", "", "Gr\u00fc\u00dfe.txt"},
    {5, "Gr\u00fc\u00dfe 2.txt", "", "Gr\u00fc\u00dfe 2.txt"},
    {6, "../../evil.txt", "", "evil.txt"},
    {7, "..", "", nullptr},
    {8, "a\ufffdb.txt", "", nullptr},  // "a", NUL, "b.txt": the NUL shows, and names no file
    {9, "", "", nullptr},
};

class PartNames : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::create_directories(work_.File("in"));
    std::filesystem::current_path(work_.File("in"));
    WriteWholeFile(work_.File("m.eml"), LoadFixture("intl_names.eml", kCrlf));
    handle_ = pop3_NewHandle();
  }
  void TearDown() override {
    std::filesystem::current_path(old_cwd_);
  }

  TempDir work_;
  std::filesystem::path old_cwd_;
  int handle_ = 0;
};

TEST_F(PartNames, NamesInEveryFormAndSavingUnderThem) {
  ASSERT_GT(handle_, 0);
  ASSERT_EQ(pop3_OpenMailFile(handle_, work_.File("m.eml").c_str()), 0);
  ASSERT_EQ(pop3_GetAttachCount(handle_), 9);
  char buffer[256];
  for (const NameCase& c : kCases) {
    SCOPED_TRACE(c.part);
    EXPECT_EQ(wrenmail_GetAttachedNameUtf8(handle_, c.part, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, c.utf8);
    EXPECT_EQ(pop3_GetAttachedName(handle_, c.part, buffer, sizeof buffer, 0), 0);
    EXPECT_STREQ(buffer, c.today);
    ClearLastMsg();
    const int saved = pop3_SaveAttachedTo(handle_, c.part, "", 1);
    if (c.saved_as != nullptr) {
      EXPECT_EQ(saved, 0) << LastMsg();
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(c.saved_as)));
    } else {
      EXPECT_EQ(saved, -1);
    }
  }
  EXPECT_EQ(ReadWholeFile("\u00dcbersicht 2026.pdf"), "pdf");
  EXPECT_EQ(ReadWholeFile("\u5831\u544a.docx"), "docx");
  EXPECT_EQ(ReadWholeFile("Gr\u00fc\u00dfe 2.txt"), "continued");
  EXPECT_FALSE(std::filesystem::exists(work_.File("evil.txt")));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 6);
}

TEST_F(PartNames, CopyOutNeverCutsACharacterAndNamesMissingParts) {
  ASSERT_EQ(pop3_OpenMailFile(handle_, work_.File("m.eml").c_str()), 0);
  char buffer[8];
  // The name is 11 bytes; five would fit, but the second character would be cut.
  EXPECT_EQ(wrenmail_GetAttachedNameUtf8(handle_, 2, buffer, 6), 8);
  EXPECT_STREQ(buffer, "\u5831");
  EXPECT_EQ(wrenmail_GetAttachedNameUtf8(handle_, 10, buffer, sizeof buffer), -1);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(wrenmail_GetAttachedNameUtf8(handle_, 0, buffer, sizeof buffer), -1);
  char subject[64];
  ASSERT_EQ(pop3_GetMailSubject(handle_, subject, sizeof subject, 0), 0);
  char decoded[64];
  EXPECT_EQ(wrenmail_DecodeHeaderText(subject, decoded, sizeof decoded), 0);
  EXPECT_STREQ(decoded, "Gr\u00fc\u00dfe aus K\u00f6ln");
}

}  // namespace
}  // namespace wrenmail::test
