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
    // pop3_GetAttachedName keeps the quoted name as it stands; the shown and
    // saved name is name*'s.
    {3, "\u5831\u544a.docx", "=?UTF-8?B?5aCx5ZGKLmRvY3g=?=", "\u5831\u544a.docx"},
    {4, "Gr\u00fc\u00dfe.txt", "", "Gr\u00fc\u00dfe.txt"},
    {5, "Gr\u00fc\u00dfe 2.txt", "", "Gr\u00fc\u00dfe 2.txt"},
    {6, "evil.txt", "", "evil.txt"},
    {7, "", "", nullptr},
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
  EXPECT_EQ(ReadWholeFile("\u5831\u544a.docx"), "quoted");
  EXPECT_EQ(ReadWholeFile("Gr\u00fc\u00dfe 2.txt"), "continued");
  EXPECT_FALSE(std::filesystem::exists(work_.File("evil.txt")));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 5);
}

// One part's header lines, what wrenmail_GetAttachedNameUtf8 shows for them
// and what pop3_SaveAttachedTo with no path does: saves under exactly that
// name, or refuses with a message that names the name and the reason.
struct ShownAndSaved {
  const char* header;
  const char* shown;
  const char* refusal;  // nullptr: saved under the shown name
};

const ShownAndSaved kShownAndSaved[] = {
    // filename* comes before name*, as for every other reader of names.
    {"Content-Type: application/octet-stream; name*=UTF-8''invoice.exe\n"
     "Content-Disposition: attachment; filename*=UTF-8''invoice.pdf\n",
     "invoice.pdf", nullptr},
    {"Content-Type: text/plain; name=\"a.txt\"\nContent-Disposition: attachment; filename=\"b.txt\"\n", "b.txt",
     nullptr},
    {"Content-Type: text/plain; name=\"plain.txt\"\nContent-Disposition: attachment; filename*=UTF-8''ext.txt\n",
     "ext.txt", nullptr},
    // A quoted encoded word, as many mail programs write it, is decoded.
    {"Content-Type: text/plain; name=\"=?UTF-8?B?cGxhbi50eHQ=?=\"\n", "plan.txt", nullptr},
    // A Windows path written without escapes, and one written with them:
    // the folders go, the file's own name stays whole.
    {"Content-Type: application/pdf; name=\"C:\\Users\\x\\report.pdf\"\n", "report.pdf", nullptr},
    {"Content-Type: application/pdf; name=\"D:\\\\dir\\\\escaped.pdf\"\n", "escaped.pdf", nullptr},
    {"Content-Type: text/plain; name=\"../../up.txt\"\n", "up.txt", nullptr},
    // Refused: control characters a terminal acts on, and what turns the
    // text around on the screen.
    {"Content-Type: text/plain; name*=UTF-8''invoice%E2%80%AEfdp.exe\n", "invoice\u202efdp.exe",
     "E1222 Part 1 not saved under its own name \"invoice\\u202Efdp.exe\": it holds the bidirectional control "
     "U+202E"},
    {"Content-Type: text/plain; name=\"=?UTF-8?Q?x=E2=81=A6y.txt?=\"\n", "x\u2066y.txt",
     "E1222 Part 1 not saved under its own name \"x\\u2066y.txt\": it holds the bidirectional control U+2066"},
    {"Content-Type: text/plain; name*=UTF-8''a%C2%9B31m.txt\n", "a\u009b31m.txt",
     "E1222 Part 1 not saved under its own name \"a\\u009B31m.txt\": it holds the control character U+009B"},
    {"Content-Type: text/plain; name*=UTF-8''a%1Bb.txt\n", "a\x1b" "b.txt",
     "E1222 Part 1 not saved under its own name \"a\\x1Bb.txt\": it holds the control character U+001B"},
    {"Content-Type: text/plain; name=\"sub/\"\n", "",
     "E1222 Part 1 not saved under its own name \"sub/\": no file name is left of it"},
    {"Content-Type: text/plain\n", "",
     "E1222 Part 1 not saved under its own name \"\": the part has no file name; give a path"},
};

TEST_F(PartNames, TheSavedNameIsTheShownNameOrTheSaveSaysWhyNot) {
  int number = 0;
  for (const ShownAndSaved& c : kShownAndSaved) {
    SCOPED_TRACE(c.header);
    const std::string mail = work_.File("one" + std::to_string(++number) + ".eml");
    WriteWholeFile(mail, WithLineEnds(std::string("From: a\nContent-Type: multipart/mixed; boundary=B\n\n--B\n") +
                                          c.header + "\ncontent\n--B--\n.\n",
                                      kCrlf));
    ASSERT_EQ(pop3_OpenMailFile(handle_, mail.c_str()), 0);
    ASSERT_EQ(pop3_GetAttachCount(handle_), 1);
    char shown[256];
    EXPECT_EQ(wrenmail_GetAttachedNameUtf8(handle_, 1, shown, sizeof shown), 0);
    EXPECT_STREQ(shown, c.shown);
    ClearLastMsg();
    if (c.refusal == nullptr) {
      EXPECT_EQ(pop3_SaveAttachedTo(handle_, 1, "", 1), 0) << LastMsg();
      EXPECT_EQ(ReadWholeFile(c.shown), "content");
      std::filesystem::remove(c.shown);
    } else {
      EXPECT_EQ(pop3_SaveAttachedTo(handle_, 1, "", 1), -1);
      EXPECT_EQ(std::string(LastMsg()), c.refusal);
    }
    // Nothing else was written: no file of another name, no file left half made.
    EXPECT_TRUE(std::filesystem::is_empty(".")) << std::filesystem::directory_iterator(".")->path();
  }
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
