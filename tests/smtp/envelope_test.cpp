// Recipient texts, valid and invalid, as one table: the RCPT commands each
// one gives, the result, and the list the accepted recipients end up in.
#include <string>

#include "smtp/address_parser.h"
#include "smtp_test_support.h"

namespace wrenmail::test {
namespace {

struct RecipientCase {
  std::string text;
  Lines rcpt;        // addresses announced, in order
  int result;
  std::string list;  // m_to afterwards
};

void PrintTo(const RecipientCase& c, std::ostream* out) { *out << '[' << c.text << ']'; }

const char kInvalid[] = "E2106 Invalid address: ";

class RecipientTest : public SmtpPeerTest, public ::testing::WithParamInterface<RecipientCase> {};

TEST_P(RecipientTest, AnnouncesAndListsTheAddresses) {
  const RecipientCase& c = GetParam();
  PeerScript script = Greeted().Expect().Send("250 sender ok\r\n");
  for (size_t i = 0; i < c.rcpt.size(); ++i) script.Expect().Send("250 rcpt ok\r\n");
  ScriptedPeer peer({script.Expect().Send("250 ok\r\n")});
  const int h = Login(peer);
  ASSERT_GT(h, 0) << LastMessage();
  ASSERT_EQ(smtp_InitMail(h), 0);
  EXPECT_EQ(smtp_To(h, c.text.c_str()), c.result);
  if (c.result == 0) {
    std::string replies;
    for (size_t i = 0; i < c.rcpt.size(); ++i) replies += "250 rcpt ok\r\n";
    EXPECT_EQ(LastMessage(), replies.empty() ? "" : "I2105 " + replies);
  } else {
    EXPECT_EQ(LastMessage(), kInvalid + c.text.substr(0, 80));
  }
  EXPECT_EQ(Session(h).to(), c.list);
  EXPECT_EQ(smtp_Noop(h), 0);  // proves nothing else was sent
  DestroySmtpSessions();
  peer.Finish();
  Lines expected{kHelo, kMailFrom};
  for (const std::string& address : c.rcpt) expected.push_back("RCPT TO: " + address + "\r\n");
  expected.push_back("NOOP\r\n");
  EXPECT_EQ(peer.Transcript(), expected);
}

const char kSep[] = ",\r\n    ";

INSTANTIATE_TEST_SUITE_P(
    Smtp, RecipientTest,
    ::testing::ValuesIn(std::vector<RecipientCase>{
        {"a@x", {"<a@x>"}, 0, "<a@x>"},
        {"<a@x>", {"<a@x>"}, 0, "<a@x>"},
        {"  a@x", {"<a@x>"}, 0, "<a@x>"},
        {"\"Ann\" <a@x>", {"<a@x>"}, 0, "\"Ann\" <a@x>"},
        {"\"Ann\" a@x", {"<a@x>"}, 0, "\"Ann\" <a@x>"},
        {"\"Doe, Ann\" <a@x>", {"<a@x>"}, 0, "\"Doe, Ann\" <a@x>"},
        {"a@x,b@y", {"<a@x>", "<b@y>"}, 0, std::string("<a@x>") + kSep + "<b@y>"},
        {"a@x, b@y", {"<a@x>", "<b@y>"}, 0, std::string("<a@x>") + kSep + "<b@y>"},
        {"a@x ,b@y", {"<a@x >", "<b@y>"}, 0, std::string("<a@x >") + kSep + "<b@y>"},
        {"\"A\" a@x, \"B\" <b@y>", {"<a@x>", "<b@y>"}, 0,
         std::string("\"A\" <a@x>") + kSep + "\"B\" <b@y>"},
        // A display name written without quotes, as mail programs show and
        // copy addresses: the address alone is announced, the name is
        // listed as a quoted string.
        {"Ann <a@x>", {"<a@x>"}, 0, "\"Ann\" <a@x>"},
        {"Ann Q. Other <a@x> , b@y", {"<a@x>", "<b@y>"}, 0, std::string("\"Ann Q. Other\" <a@x>") + kSep + "<b@y>"},
        {"a@x, O'Brien-Smith  Jr <b@y>", {"<a@x>", "<b@y>"}, 0,
         std::string("<a@x>") + kSep + "\"O'Brien-Smith  Jr\" <b@y>"},
        {"Zo\u00eb \u00c5ng <z@x>", {"<z@x>"}, 0, "\"Zo\u00eb \u00c5ng\" <z@x>"},
        {"nobody", {"<nobody>"}, 0, "<nobody>"},  // the server judges, not the parser
        // Invalid texts: whatever was announced before the fault stays.
        {"a@x,", {}, -1, ""},
        {"a@x, ", {"<a@x>"}, -1, "<a@x>"},
        {",a@x", {}, -1, ""},
        {"a@x,,b@y", {"<a@x>"}, -1, "<a@x>"},
        {"\"Ann\"", {}, -1, ""},
        {"\"Ann\" ", {}, -1, ""},
        {"\"Ann <a@x>", {}, -1, ""},
        {"   ", {}, -1, ""},
        // Text before an angle address that is no display name.
        {"Ann; Bcc: eve <a@x>", {}, -1, ""},
        {"Ann (boss) <a@x>", {}, -1, ""},
        {"<a@x> <b@y>", {}, -1, ""},
        {"Ann <a@<x>>", {}, -1, ""},
        {std::string(100, 'q') + ",,", {"<" + std::string(100, 'q') + ">"}, -1,
         "<" + std::string(100, 'q') + ">"},
    }));

// The scanner itself: final states and where the position is left.
TEST(AddressParser, TokensEndOnTheCharacterThatClosesThem) {
  AddressParser parser;
  parser.SetInput("\"N\" a@x , b");
  EXPECT_EQ(parser.NextToken(), AddressParser::kQuotedEnd);
  EXPECT_EQ(parser.token(), "\"N\"");
  EXPECT_EQ(parser.NextToken(), AddressParser::kAddressEnd);
  EXPECT_EQ(parser.token(), "a@x ");
  EXPECT_EQ(parser.NextToken(), AddressParser::kMoreFollows);
  EXPECT_EQ(parser.token(), ",");
  EXPECT_FALSE(parser.AtEnd());
  EXPECT_EQ(parser.NextToken(), AddressParser::kAddressEnd);
  EXPECT_EQ(parser.token(), "b");
  EXPECT_TRUE(parser.AtEnd());
  EXPECT_EQ(parser.NextToken(), AddressParser::kEndOfInput);
}

TEST_F(SmtpPeerTest, CcAndBccCollectIntoTheirOwnLists) {
  ScriptedPeer peer({Greeted().Expect().Send("250 ok\r\n").Expect().Send("250 ok\r\n").Expect().Send(
                         "250 ok\r\n").Expect().Send("550 unknown\r\n")});
  const int h = Login(peer);
  ASSERT_EQ(smtp_InitMail(h), 0);
  EXPECT_EQ(smtp_Cc(h, "c@x"), 0);
  EXPECT_EQ(smtp_Bcc(h, "d@x"), 0);
  EXPECT_EQ(smtp_To(h, "e@x"), -1);
  EXPECT_EQ(LastMessage(), "E2100 550 unknown\r\n");
  EXPECT_EQ(Session(h).cc(), "<c@x>");
  EXPECT_EQ(Session(h).bcc(), "<d@x>");
  EXPECT_EQ(Session(h).to(), "");
  DestroySmtpSessions();
  peer.Finish();
}

}  // namespace
}  // namespace wrenmail::test
