// The session's two temporary files and the attachment parts written into
// the second one, on sessions without a server where no server is needed.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codec/base64_codec.h"
#include "compose_test_support.h"
#include "frame/trace.h"

namespace wrenmail::test {
namespace {

// True when stat succeeds on the path, whatever kind of file it is.
bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Permission bits, including setuid, setgid and sticky. If stat fails, the zeroed struct gives 0.
mode_t Mode(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Gives 0 if stat fails. A file rewritten in place keeps its inode number, while one that is
// removed and made again may not.
ino_t Inode(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_ino;
}

// rfind starting at position 0 can only match at the very start, so this is a prefix test.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Two sessions without a server each get a header file named "smt…" and a parts file named "qxw…"
// in the temporary directory, all four distinct and mode 0600. smtp_Quit removes only its own
// session's two files, and DestroySmtpSessions removes the others.
TEST_F(ComposeTest, TempFilesAreNewPrivateAndRemovedWithTheSession) {
  const int first = Offline();
  const int second = Offline();
  std::vector<std::string> names;
  for (const int h : {first, second}) {
    const CSmtp& session = Session(h);
    EXPECT_TRUE(StartsWith(session.headerFileName(), temp_.path() + "/smt")) << session.headerFileName();
    EXPECT_TRUE(StartsWith(session.attachFileName(), temp_.path() + "/qxw")) << session.attachFileName();
    names.push_back(session.headerFileName());
    names.push_back(session.attachFileName());
  }
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_TRUE(Exists(names[i])) << names[i];
    EXPECT_EQ(Mode(names[i]), 0600u) << names[i];
    for (size_t j = i + 1; j < names.size(); ++j) EXPECT_NE(names[i], names[j]);
  }
  EXPECT_EQ(smtp_Quit(first), 0);
  EXPECT_FALSE(Exists(names[0]) || Exists(names[1]));
  EXPECT_TRUE(Exists(names[2]) && Exists(names[3]));
  DestroySmtpSessions();
  EXPECT_FALSE(Exists(names[2]) || Exists(names[3]));
}

TEST_F(ComposeTest, TempFilesStayTheSameFilesFromMessageToMessage) {
  const std::string list = Input("a.bin", std::string(5000, 'x'));
  // AcceptsOneMail wraps the greeting twice, so the peer takes exactly two mails on one login.
  ScriptedPeer peer({AcceptsOneMail(AcceptsOneMail(Greeted()))});
  const int h = Login(peer);
  ASSERT_GT(h, 0) << LastMessage();
  const std::string header = Session(h).headerFileName();
  const std::string parts = Session(h).attachFileName();
  const ino_t header_inode = Inode(header);
  const ino_t parts_inode = Inode(parts);
  // The first mail has a 3000-byte body and a 5000-byte attachment, so the second mail's files are
  // much shorter.
  ASSERT_EQ(smtp_SendMail(h, "bob@example.test", nullptr, nullptr, "Hello", std::string(3000, 'b').c_str(),
                          list.c_str(), 0),
            0);
  ASSERT_EQ(smtp_SendMail(h, "bob@example.test", nullptr, nullptr, "Hello", "Hi", nullptr, 0), 0);
  EXPECT_EQ(Session(h).headerFileName(), header);
  // The inodes are unchanged, so the same files were reused, and the header file was cut to the
  // new length rather than partly overwritten.
  EXPECT_EQ(Inode(header), header_inode);
  EXPECT_EQ(Inode(parts), parts_inode);
  // The shorter second message left nothing of the first behind it.
  EXPECT_EQ(ReadWholeFile(header).find("bbb"), std::string::npos);
  EXPECT_TRUE(peer.Finish()) << peer.Problem();
}

// With temp_dir empty the names are relative, so the test moves into the temporary directory to
// find and check the file. It moves back to the old working directory at the end.
TEST_F(ComposeTest, NoTempDirMeansTheCurrentDirectory) {
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(temp_.path().c_str()), 0);
  State().temp_dir.clear();
  const int h = Offline();
  const std::string name = Session(h).headerFileName();
  EXPECT_TRUE(StartsWith(name, "smt")) << name;
  EXPECT_TRUE(Exists(temp_.File(name)));
  DestroySmtpSessions();
  EXPECT_FALSE(Exists(temp_.File(name)));
  ASSERT_EQ(chdir(previous), 0);
}

// A session made while the directory could not take files gets them later,
// once it can; until then a mail is abandoned with RSET.
TEST_F(ComposeTest, TempFilesMadeLaterWhenTheDirectoryWasUnusable) {
  // The directory does not exist, so the session's files cannot be created at login.
  State().temp_dir = temp_.File("missing");
  // After the greeting the peer answers two commands with "250 ok" and the RSET with "250 reset",
  // then takes one mail.
  ScriptedPeer peer({AcceptsOneMail(Greeted().Expect().Send("250 ok\r\n").Expect().Send("250 ok\r\n").Expect().Send(
      "250 reset\r\n"))});
  const int h = Login(peer);
  ASSERT_GT(h, 0) << LastMessage();
  EXPECT_TRUE(Session(h).headerFileName().empty());
  // With no header file the mail fails with -1, after the commands already sent; that is why RSET
  // appears in the transcript.
  EXPECT_EQ(smtp_SendMail(h, "bob@example.test", nullptr, nullptr, "Hello", "Hi", nullptr, 0), -1);
  // Once the directory exists again, the next mail creates both files in it and is sent.
  State().temp_dir = temp_.path();
  EXPECT_EQ(smtp_SendMail(h, "bob@example.test", nullptr, nullptr, "Hello", "Hi", nullptr, 0), 0) << LastMessage();
  const std::filesystem::path header = Session(h).headerFileName();
  EXPECT_EQ(header.parent_path(), std::filesystem::path(temp_.path()));
  EXPECT_TRUE(StartsWith(header.filename().string(), "smt")) << header;
  EXPECT_TRUE(peer.Finish()) << peer.Problem();
  const Lines sent = peer.Transcript();
  // Eight lines in all: RSET at index 3 abandons the first mail, and DATA at index 6 belongs to
  // the second.
  ASSERT_EQ(sent.size(), 8u);
  EXPECT_EQ(sent[3], "RSET\r\n");
  EXPECT_EQ(sent[6], "DATA\r\n");
}

// Level 1 logging records each name that CSmtp::SetTempFilename sets, labelled "Header" for one
// file and "Temp" for the other.
TEST_F(ComposeTest, TempFileNamesAreTraced) {
  const std::string log = inputs_.File("trace.log");
  ASSERT_EQ(smtp_EnableLog(log.c_str(), 1), 0);
  const int h = Offline();
  const std::string header = Session(h).headerFileName();
  const std::string parts = Session(h).attachFileName();
  smtp_DisableLog();
  const std::string trace = ReadWholeFile(log);
  EXPECT_NE(trace.find("CSmtp::SetTempFilename: Header = " + header + "\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("CSmtp::SetTempFilename: Temp = " + parts + "\n"), std::string::npos) << trace;
}

// Parts as smtp_AddAttachFile writes them, one case per row of the type
// table and per encode flag.
struct PartCase {
  // name names the test; code picks the type row; subtype may be null or empty, which gives the
  // type's default; encode is the flag passed on; part is the text expected after the delimiter
  // line.
  std::string name;
  int code;
  const char* subtype;
  int encode;
  std::string file;     // name of the attached file
  std::string content;  // its bytes
  std::string part;     // the part after its delimiter line
};

// gtest prints a failing row by its name instead of dumping the whole struct.
void PrintTo(const PartCase& c, std::ostream* out) { *out << c.name; }

// The head of a base64 part, ending in its blank line. name goes in as given, so a caller whose
// name holds quotes passes it already escaped.
std::string Base64Head(const std::string& type_line, const std::string& name) {
  return type_line + "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" + name +
         "\"\r\n\r\n";
}

// The rows show that codes 3 and 5 are encoded even with flag 0, code 4 is always copied and has
// no name, any nonzero flag encodes, and codes outside the table give x-unknown. A copied text
// part gets CR LF line ends for bare LF and bare CR, a doubled leading dot on each line, and a CR
// LF after the content.
std::vector<PartCase> PartCases() {
  return {
      {"ImageDefaultSubtypeAlwaysEncoded", 3, "", 0, "p.gif", "abc",
       Base64Head("content-type: image/gif; name=\"p.gif\"\r\n", "p.gif") + "YWJj\r\n"},
      {"ApplicationGivenSubtype", 1, "pdf", 1, "r.pdf", "ab",
       Base64Head("content-type: application/pdf; name=\"r.pdf\"\r\n", "r.pdf") + "YWI=\r\n"},
      {"AudioAndVideoDefaults", 2, nullptr, 1, "s.au", "",
       Base64Head("content-type: audio/basic; name=\"s.au\"\r\n", "s.au")},
      {"VideoDefault", 5, "", 0, "m.mpg", "a", Base64Head("content-type: video/mpeg; name=\"m.mpg\"\r\n", "m.mpg") + "YQ==\r\n"},
      {"TextCopied", 0, "", 0, "t.txt", "one\r\n.two\n",
       "content-type: text/plain; charset=\"us-ascii\"; name=\"t.txt\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
       "one\r\n..two\r\n\r\n"},
      {"TextEncoded", 0, "plain", 1, "t.txt", "hello\r\n",
       Base64Head("content-type: text/plain; charset=\"us-ascii\"; name=\"t.txt\"\r\n", "t.txt") + "aGVsbG8NCg==\r\n"},
      {"TextOtherFlagEncodedAndSaysSo", 0, "html", 7, "t.html", "hi",
       Base64Head("content-type: text/html; charset=\"us-ascii\"; name=\"t.html\"\r\n", "t.html") + "aGk=\r\n"},
      {"TextCopiedBareCarriageReturns", 0, "", 0, "cr.txt", "a\r.b\r\r\n.",
       "content-type: text/plain; charset=\"us-ascii\"; name=\"cr.txt\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
       "a\r\n..b\r\n\r\n..\r\n"},
      {"MessageAlwaysCopiedWithoutName", 4, "", 1, "m.eml", "Subject: x\n\n.body\n",
       "content-type: message/rfc822\r\nContent-Transfer-Encoding: 7bit\r\n\r\nSubject: x\r\n\r\n..body\r\n\r\n"},
      {"UnknownCodeCopied", 9, "foo", 0, "u.dat", "data",
       "content-type: x-unknown/foo; name=\"u.dat\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\ndata\r\n"},
      {"UnknownCodeEncoded", -3, "foo", 1, "u.dat", "data",
       Base64Head("content-type: x-unknown/foo; name=\"u.dat\"\r\n", "u.dat") + "ZGF0YQ==\r\n"},
      {"UnknownCodeWithoutSubtype", 6, "", 1, "u.dat", "data",
       Base64Head("content-type: x-unknown/octet-stream; name=\"u.dat\"\r\n", "u.dat") + "ZGF0YQ==\r\n"},
      {"QuoteInTheNameIsEscaped", 1, "", 1, "say \"hi\".bin", "",
       Base64Head("content-type: application/octet-stream; name=\"say \\\"hi\\\".bin\"\r\n", "say \\\"hi\\\".bin")},
  };
}

// Runs the ComposeTest fixture once for each PartCase row.
class PartTest : public ComposeTest, public ::testing::WithParamInterface<PartCase> {};

// The parts file holds only "--", the boundary, CR LF and then the part. The boundary begins with
// a fixed prefix, and the attach list keeps the base name and the full path.
TEST_P(PartTest, WrittenIntoTheAttachmentFile) {
  const PartCase& c = GetParam();
  const std::string path = Input(c.file, c.content);
  const int h = Offline();
  EXPECT_EQ(smtp_AddAttachFile(h, path.c_str(), c.code, c.subtype, c.encode), 0) << LastMessage();
  const CSmtp& session = Session(h);
  EXPECT_EQ(session.boundary().rfind("___boundary__qx_", 0), 0u) << session.boundary();
  EXPECT_EQ(ReadWholeFile(session.attachFileName()), "--" + session.boundary() + "\r\n" + c.part);
  ASSERT_EQ(session.attachList().size(), 1u);
  EXPECT_EQ(session.attachList()[0].name, c.file);
  EXPECT_EQ(session.attachList()[0].path, path);
}

// Each instance is named after its row's name field, so a failure names the case.
INSTANTIATE_TEST_SUITE_P(Parts, PartTest, ::testing::ValuesIn(PartCases()),
                         [](const auto& info) { return info.param.name; });

// Each refusal returns -1 and leaves the list and the parts file as they were after the one good
// attachment. A missing path or a directory sets no message, while a CR or LF in the path or the
// subtype gives E2004, because either would break the part's header lines.
TEST_F(ComposeTest, AttachRefusals) {
  const int h = Offline();
  const std::string good = Input("good.bin", "x");
  ASSERT_EQ(smtp_AddAttachFile(h, good.c_str(), 1, "", 1), 0);
  const std::string parts = ReadWholeFile(Session(h).attachFileName());
  struct Case {
    std::string path;
    int code;
    const char* subtype;
    std::string last_msg;
  };
  const Case cases[] = {
      {inputs_.File("missing.bin"), 1, "", ""},
      {inputs_.path(), 1, "", ""},  // a directory is no file
      {Input("line\nbreak.bin", "x"), 1, "", "E2004 Line break not allowed in: line\nbreak.bin"},
      {Input("cr\rname.bin", "x"), 1, "", "E2004 Line break not allowed in: cr\rname.bin"},
      {good, 1, "x\r\nBcc: eve@example.test", "E2004 Line break not allowed in: x\r\nBcc: eve@example.test"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(smtp_AddAttachFile(h, c.path.c_str(), c.code, c.subtype, 1), -1) << c.path;
    EXPECT_EQ(LastMessage(), c.last_msg) << c.path;
    EXPECT_EQ(Session(h).attachList().size(), 1u) << c.path;
    EXPECT_EQ(ReadWholeFile(Session(h).attachFileName()), parts) << c.path;
  }
}

// Blanks and the tab around the path are trimmed before use, and the recorded name is the file's
// base name.
TEST_F(ComposeTest, PathIsTrimmedAndPartsFollowInOrder) {
  const std::string a = Input("a.bin", "a");
  const std::string b = Input("b.txt", "b");
  const int h = Offline();
  ASSERT_EQ(smtp_AddAttachFile(h, ("  " + a + " \t").c_str(), 1, "", 1), 0);
  ASSERT_EQ(smtp_AddAttachFile(h, b.c_str(), 0, "", 0), 0);
  const CSmtp& session = Session(h);
  ASSERT_EQ(session.attachList().size(), 2u);
  EXPECT_EQ(session.attachList()[0].path, a);
  EXPECT_EQ(session.attachList()[0].name, "a.bin");
  const std::string delimiter = "--" + session.boundary() + "\r\n";
  EXPECT_EQ(ReadWholeFile(session.attachFileName()),
            delimiter + Base64Head("content-type: application/octet-stream; name=\"a.bin\"\r\n", "a.bin") +
                "YQ==\r\n" + delimiter +
                "content-type: text/plain; charset=\"us-ascii\"; name=\"b.txt\"\r\nContent-Transfer-Encoding: "
                "7bit\r\n\r\nb\r\n");
}

// smtp_Abort clears the mail even with no server. The next attachment then starts a fresh parts
// file under a new boundary, holding only its own part.
TEST_F(ComposeTest, NextMessageStartsANewAttachmentFileAndBoundary) {
  const std::string a = Input("a.bin", "a");
  const int h = Offline();
  ASSERT_EQ(smtp_AddAttachFile(h, a.c_str(), 1, "", 1), 0);
  const std::string first = Session(h).boundary();
  smtp_Abort(h);  // no server: the RSET fails, the mail is cleared all the same
  EXPECT_TRUE(Session(h).attachList().empty());
  // The same second of the same clock: only the random part tells them apart.
  ASSERT_EQ(smtp_AddAttachFile(h, a.c_str(), 1, "", 1), 0);
  const std::string second = Session(h).boundary();
  EXPECT_NE(second, first);
  EXPECT_EQ(ReadWholeFile(Session(h).attachFileName()),
            "--" + second + "\r\n" +
                Base64Head("content-type: application/octet-stream; name=\"a.bin\"\r\n", "a.bin") + "YQ==\r\n");
}

// Names are split at commas, and a trailing comma adds nothing. The extension test ignores case,
// so ".TXT" counts as text, and every part is marked for encoding.
TEST_F(ComposeTest, AttachFileListTypesByExtension) {
  const std::string a = Input("a.txt", "a");
  const std::string b = Input("b.TXT", "b");
  const std::string c = Input("c.bin", "c");
  const std::string d = Input("d.txt", "d");
  const int h = Offline();
  CSmtp& session = Session(h);
  // The blank before the last comma is read as part of d's extension.
  ASSERT_EQ(session.AttachFileList((a + ", " + b + "," + c + "," + d + " ,").c_str()), 0) << LastMessage();
  const std::vector<std::string> types = {
      "content-type: text/plain; charset=\"us-ascii\"; name=\"a.txt\"\r\n",
      "content-type: text/plain; charset=\"us-ascii\"; name=\"b.TXT\"\r\n",
      "content-type: application/octet-stream; name=\"c.bin\"\r\n",
      "content-type: application/octet-stream; name=\"d.txt\"\r\n",
  };
  ASSERT_EQ(session.attachList().size(), types.size());
  for (size_t i = 0; i < types.size(); ++i) {
    EXPECT_EQ(session.attachList()[i].typeLine, types[i]);
    EXPECT_EQ(session.attachList()[i].encode, 1);
  }
}

// The first name is attached before the missing one fails, and the list keeps it; the third name
// is never tried.
TEST_F(ComposeTest, AttachFileListStopsAtTheFirstFailure) {
  const std::string a = Input("a.txt", "a");
  const int h = Offline();
  CSmtp& session = Session(h);
  EXPECT_EQ(session.AttachFileList((a + "," + inputs_.File("missing") + "," + a).c_str()), -1);
  EXPECT_EQ(session.attachList().size(), 1u);
  // A leading comma separates nothing: the whole text is one name.
  session.ClearMail();
  EXPECT_EQ(session.AttachFileList(("," + a).c_str()), -1);
  EXPECT_TRUE(session.attachList().empty());
}

// The base64 part of a file is what the codec makes of it, around every
// line length.
TEST_F(ComposeTest, EncodedPartsAreTheCodecsLines) {
  for (const size_t size : {0u, 1u, 2u, 3u, 56u, 57u, 58u, 113u, 114u, 115u, 171u, 1000u, 5000u}) {
    std::string bytes(size, '\0');
    // Each byte comes from its index, so the content varies and differs between sizes.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 37 + 11);
    const std::string path = Input("f" + std::to_string(size) + ".bin", bytes);
    std::string expected;
    Base64Codec codec;
    // Mode 'r' with flag 1 makes ReadEncoded return base64 text. Collected in chunks of up to 512
    // bytes, it is the expected part body.
    ASSERT_EQ(codec.Open(path.c_str(), 'r', 1), 0);
    char chunk[512];
    for (int got = codec.ReadEncoded(chunk, sizeof chunk); got > 0; got = codec.ReadEncoded(chunk, sizeof chunk)) {
      expected.append(chunk, static_cast<size_t>(got));
    }
    ASSERT_EQ(codec.Close(), 0);

    const int h = Offline();
    ASSERT_EQ(smtp_AddAttachFile(h, path.c_str(), 1, "", 1), 0) << LastMessage();
    const std::string part = ReadWholeFile(Session(h).attachFileName());
    const std::string head_end = "\r\n\r\n";
    // The part's body starts after its first blank line, which ends its header lines.
    const size_t content = part.find(head_end) + head_end.size();
    EXPECT_EQ(part.substr(content), expected) << size;
    // Each size gets a new session, so each parts file holds only that size's part.
    DestroySmtpSessions();
  }
}

}  // namespace
}  // namespace wrenmail::test
