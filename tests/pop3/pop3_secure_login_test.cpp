// The secure POP3 login against the scripted peer: CAPA, STLS or TLS from
// the first byte, SASL PLAIN or USER/PASS, and every refusal, each with the
// peer's transcript as proof that no secret and no USER left the client
// before the connection was as secure as asked.
#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/base64_codec.h"
#include "fixed_port_listener.h"
#include "frame/messages.h"
#include "pop3/cpop3.h"
#include "pop3_test_support.h"
#include "temp_dir.h"
#include "secret_checks.h"
#include "test_certificates.h"

namespace wrenmail::test {
namespace {

// The password used by every login in this fixture; TearDown and several cases search the trace,
// the last message and the reply for it.
constexpr char kSecret[] = "s3cret-Pa55";
// Each login that reads the capability list begins its transcript with this command.
constexpr char kCapa[] = "CAPA\r\n";
// AUTH PLAIN's response for demo and the secret.
constexpr char kAuthPlain[] = "AUTH PLAIN AGGjeN6DeqQczvD4TQOiZOC=\r\n";
// The same token that kAuthPlain carries, sent on a line of its own when the server answers AUTH
// PLAIN with a bare "+ " continuation.
constexpr char kPlainResponse[] = "AGGjeN6DeqQczvD4TQOiZOC=\r\n";

// The secret as typed, plus two unpadded strings that appear inside the LOGIN case's password line
// and inside kPlainResponse. Without the trailing "=" they still match when embedded in a longer
// line.
const std::vector<std::string> kSecretForms = {kSecret, "czNjcmV0LVBhNTU", "AGGjeN6DeqQczvD4TQOiZOC"};

// A single call checks text against every form in kSecretForms, so no caller can forget one of
// them.
void ExpectNoSecretIn(const std::string& text, const std::string& where) { ExpectNoneOf(kSecretForms, text, where); }

std::string ReplyOf(int handle) {
  // Starts empty, so if pop3_GetReply writes nothing the result is "" rather than stack bytes.
  char reply[1024] = "";
  pop3_GetReply(handle, reply, sizeof reply);
  return reply;
}

// Greeting, CAPA answered with the given list (status line and "." added).
PeerScript Listing(const std::string& capabilities) {
  // The peer greets first, waits for one command (the client's CAPA) and answers with the list as
  // a multi-line reply closed by ".".
  return PeerScript().Send("+OK ready\r\n").Expect().Send("+OK\r\n" + capabilities + ".\r\n");
}

// Up to the CAPA over TLS after STLS, answered with the given list.
PeerScript StlsThenListing(const std::string& capabilities) {
  // The first list offers STLS, SASL PLAIN and USER. After the go-ahead the peer switches to TLS
  // and waits for a second CAPA, answered with the given list, so a case can show that the client
  // chooses from the list read over TLS.
  return Listing("STLS\r\nSASL PLAIN\r\nUSER\r\n")
      .Expect()
      .Send("+OK begin TLS\r\n")
      .StartTls()
      .Expect()
      .Send("+OK\r\n" + capabilities + ".\r\n");
}

// Each test gets a fresh handle with a 2-second timeout, a trace file at level 3 and the test CA.
// TearDown checks that the secret never reached the trace.
class Pop3SecureLogin : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Certificates().made) << "openssl could not make the test certificates";
    // With the test CA set, the peer's server certificate can be verified; the refusal cases use
    // certificates the CA does not accept.
    ASSERT_EQ(wrenmail_SetCaFile(Certificates().ca.c_str()), 0) << LastMessage();
    trace_ = dir_.File("trace");
    ASSERT_EQ(smtp_EnableLog(trace_.c_str(), 3), 0);
    handle_ = pop3_NewHandle();
    ASSERT_GT(handle_, 0);
    pop3_SetTimeOut(handle_, 2);
  }
  void TearDown() override {
    pop3_Quit(handle_);
    smtp_DisableLog();
    ExpectNoSecretIn(ReadWholeFile(trace_), "the trace");
    wrenmail_SetCaFile(nullptr);
  }
  int SecureLogin(const ScriptedPeer& peer, int security, const char* mechanism = "",
                  const char* host = "127.0.0.1") {
    // Clearing first means LastMessage reflects only this login. An empty mechanism lets the
    // client choose from the capability list.
    ClearLastMsg();
    return wrenmail_Pop3LoginSecure(handle_, host, peer.port(), security, "demo", kSecret, mechanism);
  }

  TempDir dir_;
  std::string trace_;
  int handle_ = -1;
};

// Plain with no mechanism named is the plain login: USER and PASS, no CAPA.
TEST_F(Pop3SecureLogin, PlainWithoutMechanismIsThePlainLogin) {
  // The helper's plain login is the reference transcript that security mode 0 must reproduce.
  ScriptedPeer plain({Pop3LoggedIn().Expect().Send("+OK 0 0\r\n")});
  const int h = LoginTo(plain);
  ASSERT_GT(h, 0) << LastMessage();
  EXPECT_EQ(pop3_MailStatus(h), 0);
  pop3_Quit(h);
  plain.Finish();

  // Mode 0 with no mechanism must send exactly what the plain login sends: USER, PASS, then STAT,
  // and no CAPA.
  ScriptedPeer secure({Pop3LoggedIn().Expect().Send("+OK 0 0\r\n")});
  ASSERT_EQ(wrenmail_Pop3LoginSecure(handle_, "127.0.0.1", secure.port(), 0, "demo", "secret", ""), 0)
      << LastMessage();
  EXPECT_EQ(pop3_MailStatus(handle_), 0);
  secure.Finish();
  EXPECT_EQ(secure.Transcript(), plain.Transcript());
  EXPECT_EQ(secure.Transcript(), WithLogin({"STAT\r\n"}));
}

TEST_F(Pop3SecureLogin, SaslAndUserPassOverEachMode) {
  // security 1 upgrades a plain connection with STLS; security 2 has the peer start TLS on the
  // first byte (tls_first). The transcript lists only the login commands.
  struct Case {
    const char* what;
    int security;
    const char* mechanism;
    PeerScript script;
    bool tls_first;
    Lines transcript;
  } cases[] = {
      {"SASL PLAIN after STLS", 1, "", StlsThenListing("SASL PLAIN\r\nUSER\r\n").Expect().Send("+OK in\r\n"),
       false, {kCapa, "STLS\r\n", kCapa, kAuthPlain}},
      {"PLAIN asked for again with a bare continuation", 2, "PLAIN",
       Listing("SASL PLAIN\r\n").Expect().Send("+ \r\n").Expect().Send("+OK in\r\n"), true,
       {kCapa, kAuthPlain, kPlainResponse}},
      {"USER/PASS when CAPA lists no SASL", 2, "", Listing("USER\r\n").Expect().Send("+OK\r\n").Expect().Send("+OK in\r\n"),
       true, {kCapa, "USER demo\r\n", "PASS s3cret-Pa55\r\n"}},
      {"USER/PASS from a server without CAPA", 2, "",
       PeerScript()
           .Send("+OK ready\r\n")
           .Expect()
           .Send("-ERR unknown command\r\n")
           .Expect()
           .Send("+OK\r\n")
           .Expect()
           .Send("+OK in\r\n"),
       true, {kCapa, "USER demo\r\n", "PASS s3cret-Pa55\r\n"}},
      {"USER named, after STLS", 1, "user", StlsThenListing("USER\r\nSASL PLAIN\r\n").Expect().Send("+OK\r\n").Expect().Send("+OK in\r\n"),
       false, {kCapa, "STLS\r\n", kCapa, "USER demo\r\n", "PASS s3cret-Pa55\r\n"}},
      {"LOGIN with its prompts", 2, "LOGIN",
       Listing("SASL LOGIN PLAIN\r\n")
           .Expect()
           .Send("+ VXNlcm5hbWU6\r\n")
           .Expect()
           .Send("+ UGFzc3dvcmQ6\r\n")
           .Expect()
           .Send("+OK in\r\n"),
       true, {kCapa, "AUTH LOGIN\r\n", "ZGVtbw==\r\n", "czNjcmV0LVBhNTU=\r\n"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every script gets a STAT answer of "+OK 2 320" appended, so each case also proves that the
    // session works after the login.
    ScriptedPeer peer({c.script.Expect().Send("+OK 2 320\r\n")}, ServingTls(Certificates().server, c.tls_first));
    ASSERT_EQ(SecureLogin(peer, c.security, c.mechanism), 0) << LastMessage();
    // A successful login must not leave the secret in either the last message or the stored reply.
    ExpectNoSecretIn(LastMessage(), "the last message");
    ExpectNoSecretIn(ReplyOf(handle_), "the reply");
    EXPECT_EQ(pop3_MailStatus(handle_), 2) << LastMessage();
    peer.Finish();
    // The login part of the transcript plus the STAT that follows it.
    Lines expected = c.transcript;
    expected.push_back("STAT\r\n");
    EXPECT_EQ(peer.Transcript(), expected);
  }
}

// Every refusal ends the login with its reason; the transcript shows that
// neither USER nor a secret left, but where the server refused them itself.
TEST_F(Pop3SecureLogin, RefusalsEndTheLoginWithTheirReason) {
  const TestCertificates& files = Certificates();
  const std::string stls_listed = "STLS\r\nSASL PLAIN\r\nUSER\r\n";
  // Each case names the reason the login must end with and the transcript up to that point.
  // Entries in angle brackets are events recorded by the peer, not command lines.
  struct Case {
    const char* what;
    int security;
    const char* mechanism;
    const char* host;
    PeerScript script;
    PeerOptions options;
    std::string message;
    Lines transcript;
  } cases[] = {
      {"unknown CA", 2, "", "127.0.0.1", PeerScript().Expect(2000), ServingTls(files.unknown, true),
       "E2501 Certificate of 127.0.0.1 refused: unable to get local issuer certificate", {"<tls failed>"}},
      {"wrong host name after STLS", 1, "", "localhost",
       Listing(stls_listed).Expect().Send("+OK begin TLS\r\n").StartTls().Expect(2000),
       ServingTls(files.other_host, false), "E2501 Certificate of localhost refused: hostname mismatch",
       {kCapa, "STLS\r\n", "<tls failed>"}},
      {"expired certificate", 2, "", "localhost", PeerScript().Expect(2000), ServingTls(files.expired, true),
       "E2501 Certificate of localhost refused: certificate has expired", {"<tls failed>"}},
      {"STLS not listed", 1, "", "127.0.0.1", Listing("SASL PLAIN\r\nUSER\r\n").Expect(),
       ServingTls(files.server, false), "E2502 STLS not offered by the server", {kCapa, "<eof>"}},
      {"no CAPA, so no STLS", 1, "", "127.0.0.1",
       PeerScript().Send("+OK ready\r\n").Expect().Send("-ERR unknown command\r\n").Expect(),
       ServingTls(files.server, false), "E2502 STLS not offered by the server", {kCapa, "<eof>"}},
      {"STLS refused", 1, "", "127.0.0.1", Listing(stls_listed).Expect().Send("-ERR not now\r\n").Expect(),
       ServingTls(files.server, false), "E2503 STLS refused: -ERR not now\r\n", {kCapa, "STLS\r\n", "<eof>"}},
      {"bytes after the go-ahead", 1, "", "127.0.0.1",
       Listing(stls_listed).Expect().Send("+OK go\r\n+OK injected\r\n").Expect(), ServingTls(files.server, false),
       "E2504 Unexpected data from the server before the TLS handshake", {kCapa, "STLS\r\n", "<eof>"}},
      {"AUTH refused", 2, "", "127.0.0.1",
       Listing("SASL PLAIN\r\n").Expect().Send("-ERR [AUTH] Authentication failed.\r\n").Expect(),
       ServingTls(files.server, true), "E2505 Authentication refused: -ERR [AUTH] Authentication failed.\r\n",
       {kCapa, kAuthPlain, "<eof>"}},
      {"PASS refused", 2, "USER", "127.0.0.1",
       Listing("USER\r\n").Expect().Send("+OK\r\n").Expect().Send("-ERR [AUTH] no\r\n").Expect(),
       ServingTls(files.server, true), "E2505 Authentication refused: -ERR [AUTH] no\r\n",
       {kCapa, "USER demo\r\n", "PASS s3cret-Pa55\r\n", "<eof>"}},
      {"mechanism not offered", 2, "XOAUTH2", "127.0.0.1", Listing("SASL PLAIN\r\nUSER\r\n").Expect(),
       ServingTls(files.server, true), "E2506 Authentication mechanism XOAUTH2 not offered by the server",
       {kCapa, "<eof>"}},
      {"USER not listed", 2, "USER", "127.0.0.1", Listing("SASL PLAIN\r\n").Expect(), ServingTls(files.server, true),
       "E2506 Authentication mechanism USER not offered by the server", {kCapa, "<eof>"}},
      {"unknown mechanism", 2, "CRAM-MD5", "127.0.0.1", Listing("SASL PLAIN CRAM-MD5\r\n").Expect(),
       ServingTls(files.server, true), "E2510 Unknown authentication mechanism CRAM-MD5", {kCapa, "<eof>"}},
      {"TLS 1.1 only", 2, "", "127.0.0.1", PeerScript().Expect(2000), ServingTls(files.server, true, TLS1_1_VERSION),
       "E2500 TLS error: the server does not speak TLS 1.2 or later", {"<tls failed>"}},
      {"a plain port's greeting instead of TLS", 2, "", "127.0.0.1",
       PeerScript().Send("+OK no TLS here\r\n").Discard(1500), PeerOptions{},
       "E2500 TLS error: the server did not start TLS; this port may want security 1", {}},
      {"silence instead of a handshake", 2, "", "127.0.0.1", PeerScript().Silence(3000), PeerOptions{},
       "E2500 TLS error: no answer to the handshake in time", {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedPeer peer({c.script}, c.options);
    EXPECT_EQ(SecureLogin(peer, c.security, c.mechanism, c.host), -1);
    EXPECT_EQ(LastMessage(), c.message);
    peer.Finish();
    const Lines transcript = peer.Transcript();
    EXPECT_EQ(transcript, c.transcript);
    // Only the E2505 cases reach a point where the server itself refused credentials that were
    // sent. Every other case must show that no USER, AUTH or PASS line left the client.
    const bool refused_by_server = c.message.compare(0, 5, "E2505") == 0;
    if (!refused_by_server) {
      EXPECT_FALSE(AnyLineStartsWith(transcript, "USER"));
      EXPECT_FALSE(AnyLineStartsWith(transcript, "AUTH"));
      EXPECT_FALSE(AnyLineStartsWith(transcript, "PASS"));
    }
    // After any refusal the handle has no usable session, so STAT reports -1.
    EXPECT_EQ(pop3_MailStatus(handle_), -1);  // no session to use
  }
}

// RFC 5034 section 4: no command line over 255 octets, CR LF included. An
// initial response that would make AUTH longer (an XOAUTH2 token often
// does) follows the server's "+ " instead; one that fits stays on the line.
// The exchange goes on as usual after a held-back response.
TEST_F(Pop3SecureLogin, LongInitialResponseFollowsTheContinuation) {
  // "AUTH XOAUTH2 " is 13 octets and CR LF is 2, so the response may be 240 characters. With a
  // 156-octet token the raw response is 10+12+156+2 = 180 bytes, which encodes to 240 characters
  // and gives a 255-octet line. At 157 it is 181 bytes, which encodes to 244 and would give 259,
  // so the response must wait.
  struct Case {
    const char* what;
    size_t token_size;
    bool on_the_line;
    bool refused;
  } cases[] = {
      {"an AUTH line of 255 octets", 156, true, false},
      {"one octet more", 157, false, false},
      {"a token of 1.2 KB", 1200, false, false},
      {"a long token refused with an error challenge", 1200, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string token = "ya29.";
    // The prefix counts toward token_size; letters are appended until the token reaches exactly
    // that length.
    for (size_t i = 0; token.size() < c.token_size; ++i) token += static_cast<char>('a' + i % 26);
    const std::string response =
        Base64Codec::EncodeText("user=demo\x01" "auth=Bearer " + token + "\x01\x01");
    PeerScript script = Listing("SASL XOAUTH2 PLAIN\r\nUSER\r\n").Expect();
    Lines expected = {kCapa};
    if (c.on_the_line) {
      expected.push_back("AUTH XOAUTH2 " + response + "\r\n");
    } else {
      // When held back, AUTH goes alone and the response follows the server's "+ ".
      script.Send("+ \r\n").Expect();
      expected.push_back("AUTH XOAUTH2\r\n");
      expected.push_back(response + "\r\n");
    }
    if (c.refused) {
      // The server answers the response with an error challenge. The client must reply with an
      // empty line before the -ERR ends the login.
      script.Send("+ eyJzdGF0dXMiOiI0MDEifQ==\r\n").Expect().Send("-ERR [AUTH] token expired\r\n").Expect();
      expected.push_back("\r\n");
      expected.push_back("<eof>");
    } else {
      script.Send("+OK in\r\n");
    }
    ScriptedPeer peer({script}, ServingTls(Certificates().server, true));
    ClearLastMsg();
    const int result = wrenmail_Pop3LoginSecure(handle_, "127.0.0.1", peer.port(), 2, "demo", token.c_str(), "XOAUTH2");
    EXPECT_EQ(result, c.refused ? -1 : 0) << LastMessage();
    if (c.refused) {
      EXPECT_EQ(LastMessage(), "E2505 Authentication refused: -ERR [AUTH] token expired\r\n");
    }
    peer.Finish();
    const Lines transcript = peer.Transcript();
    EXPECT_EQ(transcript, expected);
    for (const std::string& line : transcript) {
      // Answers inside the exchange have no such bound; commands do.
      if (line.compare(0, 4, "AUTH") == 0) {
        EXPECT_LE(line.size(), 255u);
      }
    }
    // Quitting retires the handle, so a new one replaces it for the next case and for TearDown.
    pop3_Quit(handle_);
    handle_ = pop3_NewHandle();
    smtp_DisableLog();  // flushes the trace
    // The token, and the start of its encoded form, must not appear in the trace. Logging is then
    // turned back on so TearDown still has a trace file to check.
    ExpectNoneOf({token, response.substr(0, 60)}, ReadWholeFile(trace_), "the trace");
    ASSERT_EQ(smtp_EnableLog(trace_.c_str(), 3), 0);
  }
}

TEST_F(Pop3SecureLogin, PortZeroTakesTheStandardPortOfTheMode) {
  // A one-second timeout keeps these short, because the listener accepts the connection but never
  // answers.
  pop3_SetTimeOut(handle_, 1);
  // Port 0 must mean 110 for modes 0 and 1 and 995 for mode 2. The login fails with -1, but the
  // listener must have seen the connection.
  const int ports[] = {110, 110, 995};
  for (int security = 0; security < 3; ++security) {
    SCOPED_TRACE(security);
    FixedPortListener listener(ports[security]);
    // Binding these ports may need privileges the test run lacks, so the test is skipped rather
    // than failed.
    if (!listener.listening()) GTEST_SKIP() << "port " << ports[security] << " cannot be taken here";
    ClearLastMsg();
    EXPECT_EQ(wrenmail_Pop3LoginSecure(handle_, "127.0.0.1", 0, security, "demo", kSecret, ""), -1);
    EXPECT_TRUE(listener.Connected());
  }
}

TEST_F(Pop3SecureLogin, InvalidSecurityModeConnectsNowhere) {
  // Only modes 0 to 2 are valid. -1 and 3 must fail with E2509 and leave the peer's transcript
  // empty.
  for (const int security : {-1, 3}) {
    SCOPED_TRACE(security);
    ScriptedPeer peer({PeerScript().Expect()}, 300);
    EXPECT_EQ(SecureLogin(peer, security), -1);
    EXPECT_EQ(LastMessage(), "E2509 Invalid security mode " + std::to_string(security));
    peer.Finish();
    EXPECT_EQ(peer.Transcript(), Lines{});
  }
}

// The peer is on loopback, so the session is told to count it as remote:
// then neither PASS nor AUTH goes over the plain connection.
TEST_F(Pop3SecureLogin, NoSecretOverAPlainConnectionToARemoteServer) {
  for (const char* mechanism : {"", "PLAIN"}) {
    SCOPED_TRACE(mechanism);
    // With no mechanism named, the peer only greets; with PLAIN named, the client first reads
    // CAPA.
    const bool listed = *mechanism != '\0';
    ScriptedPeer peer({listed ? Listing("SASL PLAIN\r\nUSER\r\n").Expect() : PeerScript().Send("+OK ready\r\n").Expect()});
    CPop3 session;
    session.SetTimeOut(2);
    // Without this call the loopback peer would count as local, and the plain connection would be
    // allowed to carry the secret.
    session.TreatPeerAsRemoteForTest();
    ClearLastMsg();
    EXPECT_EQ(session.LoginSecure("127.0.0.1", peer.port(), 0, "demo", kSecret, mechanism), -1);
    EXPECT_EQ(LastMessage(), "E2507 Secret not sent: the connection to 127.0.0.1 is not encrypted");
    // The refusal also drops the connection: the peer's transcript ends at "<eof>" with no PASS or
    // AUTH line.
    EXPECT_FALSE(session.connected());
    peer.Finish();
    EXPECT_EQ(peer.Transcript(), listed ? (Lines{kCapa, "<eof>"}) : (Lines{"<eof>"}));
  }
}

}  // namespace
}  // namespace wrenmail::test
