// Mail sent with smtp_SendMail through the real servers (aiosmtpd, which
// stores the data byte for byte, and Postfix, the real MTA), then read back
// from the Maildir by Python's email package: the headers as composed, the
// text part and every attachment byte for byte, and no defects.
#include <dirent.h>

#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "compose_test_support.h"
#include "host_command.h"
#include "mail_servers.h"

namespace wrenmail::test {
namespace {

// One leaf part as parse_delivered.py reports it: content type, file name, transfer encoding, and
// the decoded bytes, which the script writes to a file that Parse reads back.
struct DeliveredPart {
  std::string type;
  std::string filename;
  std::string encoding;
  std::string bytes;
};

struct Delivered {
  // Stays -1 until a defects line is read, so a script that printed none fails the check for zero.
  int defects = -1;
  std::string defect_names;
  std::map<std::string, std::string> headers;  // escaped as the script writes them
  std::vector<DeliveredPart> parts;
};

// Fields between tabs are kept even when empty, but getline drops a trailing empty one:
// "header\tX\t" gives two fields, which is why Parse takes a missing third field as empty.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

// The script's escaping, for expected header values.
std::string Escaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A CR directly before LF is skipped, so CR LF and a lone LF both come out as backslash-n,
    // while a lone CR comes out as backslash-r.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // CR LF reads as LF
    // Backslashes are doubled, so a literal backslash cannot be read as the start of one of the
    // escapes below.
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out;
}

// Drops each CR that precedes an LF, so bodies compare equal whether the server and parser kept CR
// LF or turned it into LF. Lone CRs stay.
std::string WithLfLineEnds(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

Delivered Parse(const std::string& message, const TempDir& out) {
  // stderr is merged into the output, so a Python error shows in the failure message.
  const std::string command = std::string("/usr/bin/python3 ") + WRENMAIL_SOURCE_DIR +
                              "/tests/compose/parse_delivered.py '" + HostPath(message) + "' '" +
                              HostPath(out.path()) + "' 2>&1";
  Delivered delivered;
  const HostRun parsed = RunOnHost(command);
  const std::string& text = parsed.output;
  // A failing status is reported, but the output is still parsed, so its lines are checked as
  // well.
  EXPECT_EQ(parsed.status, 0) << text;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> f = SplitTabs(line);
    // A defects line holds the count, optionally followed by the defect names.
    if (f.size() >= 2 && f[0] == "defects") {
      delivered.defects = std::stoi(f[1]);
      delivered.defect_names = f.size() > 2 ? f[2] : "";
    } else if (f.size() >= 2 && f[0] == "header") {
      delivered.headers[f[1]] = f.size() > 2 ? f[2] : "";
    } else if (f.size() == 6 && f[0] == "part") {
      delivered.parts.push_back({f[1], f[2], f[3], ReadWholeFile(f[5])});
    } else {
      // Any other line, malformed part lines included, fails the test.
      ADD_FAILURE() << "unexpected line from the parser: " << line;
    }
  }
  return delivered;
}

// The one message in the Maildir (new/ or cur/), waiting for it to arrive.
std::string OnlyMessage(const MailServers& servers) {
  // Empty when no message arrives within WaitForMessages's wait; Received reports that as nothing
  // delivered.
  if (!WaitForMessages(servers, 1)) return {};
  for (const char* sub : {"/new", "/cur"}) {
    const std::string dir = servers.maildir + sub;
    if (DIR* d = ::opendir(dir.c_str())) {
      std::string found;
      while (const dirent* entry = ::readdir(d)) {
        // Skips ., .. and hidden names. After ClearMaildir only one message is expected; should
        // there be more, the last one listed wins.
        if (entry->d_name[0] != '.') found = dir + "/" + entry->d_name;
      }
      ::closedir(d);
      if (!found.empty()) return found;
    }
  }
  return {};
}

// Seeded mt19937, so each seed gives the same bytes on every run. Each byte is the low 8 bits of
// one draw.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
  return bytes;
}

struct Server {
  const char* name;
  bool postfix;
};

// Lets gtest print the parameter by its name in failure output.
void PrintTo(const Server& server, std::ostream* out) { *out << server.name; }

class ServerTest : public ComposeTest, public ::testing::WithParamInterface<Server> {
 protected:
  // Logs in to the server of the case; 0 when the case is to be skipped.
  int LoginTo(const MailServers& servers) {
    // Port 0 means that server is not running; returning 0 tells LOGIN_OR_SKIP to skip.
    const int port = GetParam().postfix ? servers.postfix_port : servers.smtp_port;
    if (port == 0) return 0;
    smtp_DefaultTimeOut(60);
    // Clears the Maildir before sending, so OnlyMessage sees only this test's message.
    ClearMaildir(servers);
    // The recipient's domain is the one the servers deliver for, or example.test when none is set.
    recipient_ = "demo@" + (servers.domain.empty() ? std::string("example.test") : servers.domain);
    return smtp_LoginMailPort("127.0.0.1", port, "Wren Tester", "tester", "example.test");
  }

  // Reads the delivered message and checks the headers every case shares.
  Delivered Received(const MailServers& servers, const std::string& subject) {
    const std::string message = OnlyMessage(servers);
    EXPECT_FALSE(message.empty()) << "nothing was delivered";
    if (message.empty()) return {};
    Delivered delivered = Parse(message, parsed_);
    // Every case must parse without defects, and From, To, Subject and Date must read as composed.
    // Date comes from the fixture's fixed clock.
    EXPECT_EQ(delivered.defects, 0) << delivered.defect_names;
    EXPECT_EQ(delivered.headers["From"], Escaped("\"Wren Tester\" <tester@example.test>"));
    EXPECT_EQ(delivered.headers["To"], Escaped("<" + recipient_ + ">"));
    EXPECT_EQ(delivered.headers["Subject"], Escaped(subject));
    EXPECT_EQ(delivered.headers["Date"], "Fri, 05 Jan 2001 09:05:07 +0100");
    return delivered;
  }

  std::string recipient_;
  TempDir parsed_;
};

// Used at the top of each test: it skips without servers, logs in, skips when the case's port is
// 0, and otherwise requires a positive handle.
#define LOGIN_OR_SKIP(servers, h)                                                  \
  WRENMAIL_REQUIRE_MAIL_SERVERS(servers);                                          \
  const int h = LoginTo(servers);                                                  \
  if (h == 0) GTEST_SKIP() << "Postfix was not started";                           \
  ASSERT_GT(h, 0) << LastMessage()

TEST_P(ServerTest, PlainText) {
  LOGIN_OR_SKIP(servers, h);
  const std::string body = "Hello from wrenmail.\r\nA second line.";
  ASSERT_EQ(smtp_SendMail(h, recipient_.c_str(), nullptr, nullptr, "Plain text", body.c_str(), nullptr, 0), 0)
      << LastMessage();
  EXPECT_EQ(smtp_Quit(h), 0) << LastMessage();
  Delivered got = Received(servers, "Plain text");
  EXPECT_EQ(got.headers["Content-Type"], "text/plain; charset=\"us-ascii\"");
  ASSERT_EQ(got.parts.size(), 1u);
  EXPECT_EQ(got.parts[0].type, "text/plain");
  // The body gains one CR LF as its last line end. Comparing the LF forms ignores how the server
  // stored line ends.
  EXPECT_EQ(WithLfLineEnds(got.parts[0].bytes), WithLfLineEnds(body + "\r\n"));
}

TEST_P(ServerTest, BodyAndAttachmentsOfEverySize) {
  LOGIN_OR_SKIP(servers, h);
  struct File {
    std::string name;
    std::string bytes;
    std::string type;
  };
  // The sizes cover an empty file, one byte, 3 MiB spanning many 64 KiB blocks, and a text with
  // leading dots.
  const std::vector<File> files = {
      {"empty.bin", "", "application/octet-stream"},
      {"one.bin", RandomBytes(1, 1), "application/octet-stream"},
      {"big.bin", RandomBytes(3 * 1024 * 1024, 2), "application/octet-stream"},
      {"notes.txt", "First line\r\n.dot line\r\n..\r\nlast line without end", "text/plain"},
  };
  std::string list;
  for (const File& f : files) list += (list.empty() ? "" : ", ") + Input(f.name, f.bytes);
  const std::string body = "See the four files.\r\n.A line with a dot.\r\n";
  ASSERT_EQ(smtp_SendMail(h, recipient_.c_str(), nullptr, nullptr, "Four files", body.c_str(), list.c_str(), 0), 0)
      << LastMessage();
  EXPECT_EQ(smtp_Quit(h), 0) << LastMessage();
  Delivered got = Received(servers, "Four files");
  EXPECT_EQ(got.headers["Content-Type"].rfind("multipart/mixed; boundary=\"___boundary__qx_", 0), 0u)
      << got.headers["Content-Type"];
  // One more part than there are files: the text part comes first.
  ASSERT_EQ(got.parts.size(), files.size() + 1);
  EXPECT_EQ(got.parts[0].type, "text/plain");
  // The line end we add after the text belongs to the next delimiter.
  EXPECT_EQ(WithLfLineEnds(got.parts[0].bytes), WithLfLineEnds(body));
  for (size_t i = 0; i < files.size(); ++i) {
    const DeliveredPart& part = got.parts[i + 1];
    EXPECT_EQ(part.type, files[i].type) << files[i].name;
    EXPECT_EQ(part.filename, files[i].name);
    // Every file, notes.txt included, must arrive base64.
    EXPECT_EQ(part.encoding, "base64") << files[i].name;
    // Compared with == so that a mismatch prints the sizes rather than 3 MiB of bytes.
    EXPECT_TRUE(part.bytes == files[i].bytes) << files[i].name << ": " << part.bytes.size() << " bytes back of "
                                              << files[i].bytes.size();
  }
}

TEST_P(ServerTest, EmptyBodyWithAnAttachment) {
  LOGIN_OR_SKIP(servers, h);
  const std::string bytes = RandomBytes(4000, 3);
  const std::string path = Input("only.bin", bytes);
  ASSERT_EQ(smtp_SendMail(h, recipient_.c_str(), nullptr, nullptr, "Only a file", "", path.c_str(), 0), 0)
      << LastMessage();
  EXPECT_EQ(smtp_Quit(h), 0) << LastMessage();
  Delivered got = Received(servers, "Only a file");
  // An empty body adds no text part, so the file is the only part.
  ASSERT_EQ(got.parts.size(), 1u);
  EXPECT_EQ(got.parts[0].filename, "only.bin");
  EXPECT_TRUE(got.parts[0].bytes == bytes);
}

// Dots at the start of lines, in the body and in a text part that is copied
// unencoded; with bare LF line ends, which go out as CR LF.
TEST_P(ServerTest, LeadingDotsAndBareLineFeeds) {
  LOGIN_OR_SKIP(servers, h);
  const std::string copied = ".\n.first\n..second\nmiddle . dot\n.";
  const std::string path = Input("dots.txt", copied);
  const std::string body = ".\n.hidden?\n..two\nbare\nline feeds\n.";
  ASSERT_EQ(smtp_InitMail(h), 0) << LastMessage();
  ASSERT_EQ(smtp_To(h, recipient_.c_str()), 0) << LastMessage();
  // A quoted display name before the address; the CC header must keep it and put the address in
  // angle brackets.
  ASSERT_EQ(smtp_Cc(h, ("\"Copy\" " + recipient_).c_str()), 0) << LastMessage();
  ASSERT_EQ(smtp_AddAttachFile(h, path.c_str(), 0, "", 0), 0) << LastMessage();
  ASSERT_EQ(smtp_Subject(h, "Dots"), 0);
  ASSERT_EQ(smtp_MailBodyText(h, body.c_str()), 0) << LastMessage();
  EXPECT_EQ(smtp_Quit(h), 0) << LastMessage();
  Delivered got = Received(servers, "Dots");
  EXPECT_EQ(got.headers["CC"], Escaped("\"Copy\" <" + recipient_ + ">"));
  ASSERT_EQ(got.parts.size(), 2u);
  // The body ends in "." with no line end, yet reads back exactly: the CR LF added after it
  // belongs to the next delimiter, and the dots doubled on the wire are removed on receipt.
  EXPECT_EQ(WithLfLineEnds(got.parts[0].bytes), body);
  // Copied with type 0 and encoding off, the text part is declared 7bit and comes back byte for
  // byte once CR LF is read as LF.
  EXPECT_EQ(got.parts[1].encoding, "7bit");
  EXPECT_EQ(WithLfLineEnds(got.parts[1].bytes), copied);
}

// Each test runs once per server, and the server names become the test name suffixes.
INSTANTIATE_TEST_SUITE_P(Servers, ServerTest, ::testing::Values(Server{"aiosmtpd", false}, Server{"Postfix", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wrenmail::test
