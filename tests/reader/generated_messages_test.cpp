// Messages written by an independent MIME writer (Python's email package),
// and damaged ones in the shapes real mail takes, must come back as that
// package reads them, part for part: type, name and decoded bytes, the same
// through ReadAttached at any buffer size and through SaveAttached.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host_command.h"
#include "reader_fixture.h"

namespace wrenmail::test {
namespace {

// Absolute path; the test is skipped, not failed, when no interpreter is found there.
constexpr const char* kPython = "/usr/bin/python3";
// kMessages and kDamaged are passed to the generator. The manifest must then list 2 * (36 + 72) =
// 216 messages, checked after it is read.
constexpr int kMessages = 36;
constexpr int kDamaged = 72;  // six of each damaged shape
constexpr int kBufferSizes[] = {1, 3, 64, 4096, 65536};

// One "part" manifest line. Multipart parts are checked by their child count only; every other
// part is also checked byte for byte.
struct ExpectedPart {
  std::string type;
  bool multipart = false;
  int count = 0;
  std::string name;
  std::string data;
};

struct ExpectedMessage {
  std::string file;
  std::vector<ExpectedPart> parts;
};

// "-" stands for an empty value. Otherwise each pair of hex digits becomes one byte, e.g. "4142"
// gives "AB"; a trailing odd digit is dropped, and std::stoi throws on a pair that is not hex.
std::string FromHex(const std::string& hex) {
  std::string out;
  if (hex == "-") return out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

std::string Lower(std::string text) {
  // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A "file <name>" line starts a message, and each "part <type> <multipart> <count> <name hex>
// <data hex>" line is added to the latest one. Part lines before any file line, and other tags,
// are ignored. A manifest that cannot be opened gives an empty vector, which the size assertion
// then catches.
std::vector<ExpectedMessage> ReadManifest(const std::string& path) {
  std::vector<ExpectedMessage> messages;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string tag;
    fields >> tag;
    if (tag == "file") {
      messages.emplace_back();
      fields >> messages.back().file;
    } else if (tag == "part" && !messages.empty()) {
      ExpectedPart part;
      int multipart = 0;
      std::string name_hex, data_hex;
      fields >> part.type >> multipart >> part.count >> name_hex >> data_hex;
      part.multipart = multipart != 0;
      part.name = FromHex(name_hex);
      part.data = FromHex(data_hex);
      messages.back().parts.push_back(part);
    }
  }
  return messages;
}

TEST(GeneratedMessages, EveryPartComesBackIdentical) {
  if (!std::filesystem::exists(kPython)) GTEST_SKIP() << "no " << kPython;
  TempDir dir;
  // The script path and output directory are single-quoted for the host shell; WRENMAIL_SOURCE_DIR
  // joins the literal by string-literal concatenation.
  const std::string command = std::string(kPython) + " '" WRENMAIL_SOURCE_DIR "/tests/reader/generate_messages.py' '" +
                              HostPath(dir.path()) + "' " + std::to_string(kMessages) + " " +
                              std::to_string(kDamaged);
  ASSERT_EQ(RunOnHost(command).status, 0) << command;
  const std::vector<ExpectedMessage> messages = ReadManifest(dir.File("manifest.txt"));
  ASSERT_EQ(messages.size(), static_cast<size_t>(2 * (kMessages + kDamaged)));

  for (const ExpectedMessage& m : messages) {
    SCOPED_TRACE(m.file);
    ReaderProbe r;
    ASSERT_EQ(r.OpenMailFile(dir.File(m.file).c_str()), 0);
    ASSERT_EQ(r.AttachCount(), static_cast<int>(m.parts.size()));
    for (size_t i = 0; i < m.parts.size(); ++i) {
      const ExpectedPart& want = m.parts[i];
      const int n = static_cast<int>(i);
      SCOPED_TRACE(n);
      char text[512];
      ASSERT_EQ(r.GetAttachedType(n, text, sizeof text, 0), 0);
      // The reader's type is lowercased before comparing, so only its case may differ from the
      // manifest.
      EXPECT_EQ(Lower(text), want.type);
      ASSERT_EQ(r.GetAttachedName(n, text, sizeof text, 0), 0);
      EXPECT_EQ(text, want.name);
      if (want.multipart) {
        EXPECT_EQ(r.GetMultipartCount(n), want.count);
        continue;
      }
      // The part is reopened for each buffer size, and every size from 1 byte up must give the
      // same bytes.
      for (const int size : kBufferSizes) {
        ASSERT_EQ(r.OpenAttached(n), 0);
        EXPECT_EQ(ReadAll(r, size), want.data) << "buffer " << size;
      }
      // The same output file name is reused for every part; its whole contents must equal that
      // part's data after each save.
      const std::string saved = dir.File("saved.out");
      ASSERT_EQ(r.SaveAttached(n, saved.c_str(), 1), 0);
      EXPECT_EQ(ReadWholeFile(saved), want.data);
    }
  }
}

}  // namespace
}  // namespace wrenmail::test
