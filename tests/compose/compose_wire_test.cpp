// The bytes that reach the server for messages with a text part and two
// attachments of sizes around the base64 line (57 bytes) and past the
// encoder's and the sender's blocks, against files recorded from the
// library when every part was encoded into the attachment file before DATA.
// The attachment file holds the same parts afterwards, whichever way the
// parts were encoded.
#include <string>
#include <vector>

#include "compose_test_support.h"

namespace wrenmail::test {
namespace {

// Bytes of every value, in an order that is not a pattern the encoder could
// get right by accident.
std::string Content(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  unsigned state = seed;
  for (auto& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<char>(state >> 16);
  }
  return bytes;
}

struct WireCase {
  std::string name;
  std::size_t first;   // a.bin
  std::size_t second;  // b.txt
  std::string body;    // empty: the shape without a text part
};

void PrintTo(const WireCase& c, std::ostream* out) { *out << c.name; }

class WireTest : public ComposeTest, public ::testing::WithParamInterface<WireCase> {};

TEST_P(WireTest, SameBytesAsPartsEncodedBeforeData) {
  const WireCase& c = GetParam();
  const std::string recorded = ReadWholeFile(std::string(WRENMAIL_TEST_DATA_DIR) + "/wire_" + c.name + ".txt");
  ASSERT_FALSE(recorded.empty()) << "no recorded file for " << c.name;
  const std::string list =
      Input("a.bin", Content(c.first, 1)) + "," + Input("b.txt", Content(c.second, 2));
  for (const bool step_by_step : {false, true}) {
    SCOPED_TRACE(step_by_step ? "smtp_AddAttachFile" : "smtp_SendMail");
    ScriptedPeer peer({AcceptsOneMail(Greeted())});
    const int h = Login(peer);
    ASSERT_GT(h, 0) << LastMessage();
    if (step_by_step) {
      ASSERT_EQ(smtp_InitMail(h), 0);
      ASSERT_EQ(smtp_To(h, "bob@example.test"), 0);
      ASSERT_EQ(smtp_AddAttachFile(h, inputs_.File("a.bin").c_str(), 1, "", 1), 0) << LastMessage();
      ASSERT_EQ(smtp_AddAttachFile(h, inputs_.File("b.txt").c_str(), 0, "", 1), 0) << LastMessage();
      ASSERT_EQ(smtp_Subject(h, "Hello"), 0);
      EXPECT_EQ(smtp_MailBodyText(h, c.body.c_str()), 0) << LastMessage();
    } else {
      EXPECT_EQ(smtp_SendMail(h, "bob@example.test", nullptr, nullptr, "Hello", c.body.c_str(), list.c_str(), 0),
                0)
          << LastMessage();
    }
    EXPECT_TRUE(peer.Finish()) << peer.Problem();
    const Lines sent = peer.Transcript();
    ASSERT_EQ(sent.size(), 5u);
    // The files were recorded with a mark where each message has its own
    // random boundary.
    const std::string expected = WithBoundary(recorded, BoundaryOf(sent[4]));
    EXPECT_TRUE(sent[4] == expected) << "wire differs; " << sent[4].size() << " bytes sent, " << expected.size()
                                     << " recorded";
    const CSmtp& session = Session(h);
    EXPECT_TRUE(ReadWholeFile(session.headerFileName()) + ReadWholeFile(session.attachFileName()) == expected);
  }
}

// 58,368 bytes are the encoder's block, 65,536 characters the sender's.
INSTANTIATE_TEST_SUITE_P(Sizes, WireTest,
                         ::testing::Values(WireCase{"Empty_One", 0, 1, "Text part.\r\n"},
                                           WireCase{"FiftySix_FiftySeven", 56, 57, "Text part.\r\n.dot\r\n"},
                                           WireCase{"FiftyEight_Large", 58, 120001, "Text part."},
                                           WireCase{"LargeWithoutText", 58369, 2, ""}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace wrenmail::test
