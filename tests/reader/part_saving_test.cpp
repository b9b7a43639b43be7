// SaveAttached: decoded content into files, the replace question and the
// names that come from the message.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "frame/messages.h"
#include "planted_path.h"
#include "reader_fixture.h"
#include "wrenmail.h"

namespace wrenmail::test {
namespace {

// Answers the replace question from the test and counts how often it came.
struct Answers {
  int yes = 0;
  int asked = 0;
  std::string text;
};

int AnswerQuestion(void* context, const char* caption, const char* text) {
  auto* answers = static_cast<Answers*>(context);
  ++answers->asked;
  answers->text = std::string(caption) + "|" + text;
  return answers->yes;
}

class SaveAttached : public ::testing::Test {
 protected:
  void SetUp() override {
    wrenmail_display display{};
    display.context = &answers_;
    display.ask_yes_no = AnswerQuestion;
    wrenmail_SetDisplay(&display);
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::create_directories(work_.File("a/b"));
    std::filesystem::current_path(work_.File("a/b"));
  }
  void TearDown() override {
    std::filesystem::current_path(old_cwd_);
    wrenmail_SetDisplay(nullptr);
  }

  Answers answers_;
  TempDir work_;
  std::filesystem::path old_cwd_;
};

TEST_F(SaveAttached, DecodesEachEncodingIntoTheNamedFile) {
  for (const std::string& eol : {kCrlf, kLf}) {
    OpenedMail worked(LoadFixture("worked_example.eml", eol));
    const std::string bin = work_.File("bin.out");
    EXPECT_EQ(worked.reader().SaveAttached(1, bin.c_str(), 1), 0);
    EXPECT_EQ(ReadWholeFile(bin), std::string("\x00\x01\x02", 3));

    OpenedMail qp(LoadFixture("quoted_printable.eml", eol));
    const std::string text = work_.File("qp.out");
    EXPECT_EQ(qp.reader().SaveAttached(0, text.c_str(), 1), 0);
    EXPECT_EQ(ReadWholeFile(text),
              "soft break joins==" + eol + ".dot after soft break line" + eol + "trailing blanks" + eol + eol + "last");

    OpenedMail dots(LoadFixture("dot_stuffed.eml", eol));
    const std::string plain = work_.File("plain.out");
    EXPECT_EQ(dots.reader().SaveAttached(0, plain.c_str(), 1), 0);
    EXPECT_EQ(ReadWholeFile(plain), WithLineEnds(".hidden line\n.\nmiddle\n..two dots", eol));

    OpenedMail pattern(LoadFixture("base64_lines.eml", eol));
    EXPECT_EQ(pattern.reader().SaveAttached(1, bin.c_str(), 1), 0);
    std::string expected;
    for (int i = 0; i < 300; ++i) expected += static_cast<char>((i * 7 + 3) % 256);
    EXPECT_EQ(ReadWholeFile(bin), expected);
  }
  EXPECT_EQ(answers_.asked, 0);
}

TEST_F(SaveAttached, ReplaceQuestionGuardsAnExistingFile) {
  OpenedMail worked(LoadFixture("worked_example.eml", kCrlf));
  const std::string target = work_.File("exists.bin");
  EXPECT_EQ(worked.reader().SaveAttached(1, target.c_str(), 0), 0);  // no file yet: no question
  EXPECT_EQ(answers_.asked, 0);
  WriteWholeFile(target, "keep me");
  answers_.yes = 0;
  EXPECT_EQ(worked.reader().SaveAttached(1, target.c_str(), 0), -1);
  EXPECT_EQ(answers_.asked, 1);
  EXPECT_EQ(answers_.text, "File Exists|Replace " + target);
  EXPECT_EQ(ReadWholeFile(target), "keep me");
  answers_.yes = 1;
  EXPECT_EQ(worked.reader().SaveAttached(1, target.c_str(), 0), 0);
  EXPECT_EQ(ReadWholeFile(target), std::string("\x00\x01\x02", 3));
  WriteWholeFile(target, "again");
  EXPECT_EQ(worked.reader().SaveAttached(1, target.c_str(), 1), 0);  // overwrite: no question
  EXPECT_EQ(answers_.asked, 2);
  EXPECT_EQ(ReadWholeFile(target), std::string("\x00\x01\x02", 3));
}

// The new content arrives as a new file under the old name; the owner's
// choice of who may read it stays.
TEST_F(SaveAttached, AReplacedFileKeepsItsPermissions) {
  OpenedMail worked(LoadFixture("worked_example.eml", kCrlf));
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}}) {
    WriteWholeFile("private.bin", "old");
    ASSERT_EQ(::chmod("private.bin", mode), 0);
    EXPECT_EQ(worked.reader().SaveAttached(1, "private.bin", 1), 0);
    EXPECT_EQ(ReadWholeFile("private.bin"), std::string("\x00\x01\x02", 3));
    struct stat info {};
    ASSERT_EQ(::stat("private.bin", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, mode);
  }
}

TEST_F(SaveAttached, NameFromTheMessageStaysInTheCurrentFolder) {
  OpenedMail mail(LoadFixture("hostile_names.eml", kCrlf));
  ReaderProbe& r = mail.reader();
  struct Case {
    int entry;
    int result;
    const char* saved_as;  // in the current folder, or nullptr
  };
  const Case cases[] = {
      {0, 0, "evil.txt"}, {1, 0, "abs.txt"}, {2, 0, "win.txt"}, {3, -1, nullptr}, {4, -1, nullptr}, {5, -1, nullptr},
      // On Windows "C:drive.txt" is a file in drive C's current folder,
      // wherever that is.
      {6, 0, "drive.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    ClearLastMsg();
    EXPECT_EQ(r.SaveAttached(c.entry, "", 1), c.result);
    if (c.saved_as != nullptr) {
      EXPECT_TRUE(std::filesystem::exists(c.saved_as));
    }
    if (c.result == -1) {
      EXPECT_TRUE(HasLastMsg());
    }
  }
  EXPECT_EQ(ReadWholeFile("evil.txt"), "evil");
  EXPECT_FALSE(std::filesystem::exists(work_.File("evil.txt")));
  EXPECT_FALSE(std::filesystem::exists(work_.File("a/evil.txt")));
  EXPECT_FALSE(std::filesystem::exists("/tmp/abs.txt") && ReadWholeFile("/tmp/abs.txt") == "abs");
  // Only the four files above were written.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 4);
}

TEST_F(SaveAttached, FailuresWriteNothing) {
  OpenedMail worked(LoadFixture("worked_example.eml", kCrlf));
  ReaderProbe& r = worked.reader();
  const std::string in_missing_folder = work_.File("no/such/dir/x.bin");
  ClearLastMsg();
  EXPECT_EQ(r.SaveAttached(1, in_missing_folder.c_str(), 1), -1);  // base64: the codec's E2307
  EXPECT_EQ(LastMsg().substr(0, 5), "E2307");
  ClearLastMsg();
  EXPECT_EQ(r.SaveAttached(0, in_missing_folder.c_str(), 1), -1);  // copied: E1202
  EXPECT_EQ(LastMsg().substr(0, 5), "E1202");
  EXPECT_EQ(r.SaveAttached(2, work_.File("x").c_str(), 1), -1);  // no such part
  r.Close();
  EXPECT_EQ(r.SaveAttached(0, work_.File("closed").c_str(), 1), -1);
  EXPECT_FALSE(std::filesystem::exists(work_.File("x")));
  EXPECT_FALSE(std::filesystem::exists(work_.File("closed")));
}

// One part in each encoding, named by the message, and the same three with
// no name at all.
const char kNamedAndNameless[] =
    "From: a\n"
    "Content-Type: multipart/mixed; boundary=XYZ\n"
    "\n"
    "--XYZ\n"
    "Content-Type: text/plain; name=\"part.txt\"\n"
    "\n"
    "plain\n"
    "--XYZ\n"
    "Content-Type: application/octet-stream; name=\"part.txt\"\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "AAEC\n"
    "--XYZ\n"
    "Content-Type: text/plain; name=\"part.txt\"\n"
    "Content-Transfer-Encoding: quoted-printable\n"
    "\n"
    "q=3Dp\n"
    "--XYZ\n"
    "Content-Type: text/plain\n"
    "\n"
    "plain\n"
    "--XYZ\n"
    "Content-Type: application/octet-stream\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "AAEC\n"
    "--XYZ\n"
    "Content-Type: text/plain\n"
    "Content-Transfer-Encoding: quoted-printable\n"
    "\n"
    "q=3Dp\n"
    "--XYZ--\n"
    ".\n";

struct EncodingCase {
  const char* name;
  int named_entry;
  int nameless_entry;
};
const EncodingCase kEncodings[] = {
    {"copied", 0, 3},
    {"base64", 1, 4},
    {"quoted-printable", 2, 5},
};

// Once the three encodings said three different things, or nothing at all.
TEST_F(SaveAttached, NamelessPartWithoutAPathIsRefusedWithTheSameMessageInEveryEncoding) {
  OpenedMail mail(WithLineEnds(kNamedAndNameless, kCrlf));
  for (const EncodingCase& e : kEncodings) {
    SCOPED_TRACE(e.name);
    ClearLastMsg();
    EXPECT_EQ(mail.reader().SaveAttached(e.nameless_entry, "", 1), -1);
    EXPECT_EQ(std::string(LastMsg()), "E1222 Part " + std::to_string(e.nameless_entry + 1) +
                                          " not saved under its own name \"\": the part has no file name; give a path");
  }
  EXPECT_EQ(answers_.asked, 0);
  EXPECT_TRUE(std::filesystem::is_empty("."));
}

// The part's own name comes from the mail; whatever sits at that name in the
// folder, the content goes into a regular file there or nowhere.
TEST_F(SaveAttached, WritesRegularFilesOnlyNeverThroughALink) {
  OpenedMail mail(WithLineEnds(kNamedAndNameless, kCrlf));
  for (const PathKindCase& c : kNotPlainFiles) {
    for (const EncodingCase& e : kEncodings) {
      SCOPED_TRACE(std::string(c.name) + ", " + e.name);
      TempDir outside;
      PlantedPath planted(outside, "part.txt", c.kind);
      // A device cannot be planted under the part's name; it is given as the path.
      const bool by_name = c.kind != PathKind::kDevice;
      for (const int overwrite : {1, 0}) {
        answers_.yes = 1;
        ClearLastMsg();
        EXPECT_EQ(mail.reader().SaveAttached(e.named_entry, by_name ? "" : planted.path().c_str(), overwrite), -1);
        EXPECT_EQ(std::string(LastMsg()), "E2307 Error opening file " + planted.path() + ": " + c.write_refusal);
        EXPECT_TRUE(planted.Untouched());
      }
      std::error_code ignored;
      std::filesystem::remove_all("part.txt", ignored);
    }
  }
}

// The same large content in each encoding: more than the file size limit
// below lets a file hold.
std::string LargePartsMessage() {
  std::string text;
  for (int i = 0; i < 6000; ++i) text += std::string(70, static_cast<char>('a' + i % 26)) + "\n";
  std::string base64;
  const std::string encoded = Base64Of(text);
  for (std::size_t at = 0; at < encoded.size(); at += 76) base64 += encoded.substr(at, 76) + "\n";
  return "From: a\nContent-Type: multipart/mixed; boundary=XYZ\n\n"
         "--XYZ\nContent-Type: text/plain\n\n" + text +
         "--XYZ\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\n" + base64 +
         "--XYZ\nContent-Type: text/plain\nContent-Transfer-Encoding: quoted-printable\n\n" + text +
         "--XYZ--\n.\n";
}

// A file size limit makes a write fail as a full disk or a quota does
// (EFBIG, with SIGXFSZ ignored); it is set only around the save, so nothing
// else the test program writes meets it.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit small = saved_;
    small.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }
  bool set() const { return set_; }

 private:
  rlimit saved_{};
  bool set_ = false;
  void (*old_handler_)(int) = nullptr;
};

TEST_F(SaveAttached, AWriteThatFailsLeavesNoCutFileAndNamesItsCause) {
  OpenedMail mail(WithLineEnds(LargePartsMessage(), kCrlf));
  ASSERT_EQ(mail.reader().AttachCount(), 3);
  for (const EncodingCase& e : kEncodings) {
    SCOPED_TRACE(e.name);
    WriteWholeFile("earlier.bin", "keep me");
    ClearLastMsg();
    int result = 0;
    {
      FileSizeLimit limit(64 * 1024);
      ASSERT_TRUE(limit.set());
      result = mail.reader().SaveAttached(e.named_entry, "earlier.bin", 1);
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(std::string(LastMsg()), "E1221 Error writing earlier.bin: File too large");
    const std::string earlier = ReadWholeFile("earlier.bin");
    EXPECT_TRUE(earlier == "keep me") << "now " << earlier.size() << " bytes";
    std::filesystem::remove("earlier.bin");
    EXPECT_TRUE(std::filesystem::is_empty(".")) << std::filesystem::directory_iterator(".")->path();
    // Without the limit the same save goes through and replaces nothing else.
    EXPECT_EQ(mail.reader().SaveAttached(e.named_entry, "whole.bin", 1), 0) << LastMsg();
    // base64 carries the text with its LF line ends; the others as stored,
    // CR LF, less the one in front of the delimiter.
    const std::uintmax_t whole = e.named_entry == 1 ? 6000u * 71u : 6000u * 72u - 2u;
    EXPECT_EQ(std::filesystem::file_size("whole.bin"), whole);
    std::filesystem::remove("whole.bin");
  }
}

}  // namespace
}  // namespace wrenmail::test
