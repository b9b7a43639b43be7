// The secure SMTP login against the scripted peer: what goes on the wire
// in each security mode, the SASL exchanges, and every refusal, each with
// the peer's transcript as proof that neither a secret nor the mail left
// before the connection was as secure as asked.
#include <openssl/ssl.h>

#include <string>
#include <vector>

#include "fixed_port_listener.h"
#include "smtp/csmtp.h"
#include "smtp_test_support.h"
#include "temp_dir.h"
#include "secret_checks.h"
#include "test_certificates.h"

namespace wrenmail::test {
namespace {

constexpr char kSecret[] = "s3cret-Pa55";
constexpr char kEhlo[] = "EHLO example.test\r\n";
// AUTH PLAIN's response for ann and the secret, as the peer must see it.
constexpr char kAuthPlain[] = "AUTH PLAIN AGFubgBzM2NyZXQtUGE1NQ==\r\n";

// Every form the secret could take on its way out: as it is, in base64
// alone (LOGIN), inside PLAIN's response and inside XOAUTH2's.
const std::vector<std::string> kSecretForms = {
    kSecret, "czNjcmV0LVBhNTU", "AGFubgBzM2NyZXQtUGE1NQ",
    "dXNlcj1hbm4BYXV0aD1CZWFyZXIgczNjcmV0LVBhNTUBAQ"};

void ExpectNoSecretIn(const std::string& text, const std::string& where) { ExpectNoneOf(kSecretForms, text, where); }

// Greeting, EHLO answered with the given capability lines.
PeerScript Offering(const std::string& ehlo_lines) {
  return PeerScript().Send("220 peer ready\r\n").Expect().Send(ehlo_lines);
}

// Up to the first EHLO over TLS after STARTTLS, answered with after_lines.
PeerScript StartTlsThenOffering(const std::string& after_lines) {
  return Offering("250-peer\r\n250-STARTTLS\r\n250 AUTH PLAIN LOGIN\r\n")
      .Expect()
      .Send("220 go ahead\r\n")
      .StartTls()
      .Expect()
      .Send(after_lines);
}

class SmtpSecureLogin : public SmtpPeerTest {
 protected:
  void SetUp() override {
    SmtpPeerTest::SetUp();
    ASSERT_TRUE(Certificates().made) << "openssl could not make the test certificates";
    ASSERT_EQ(wrenmail_SetCaFile(Certificates().ca.c_str()), 0) << LastMessage();
    trace_ = dir_.File("trace");
    ASSERT_EQ(smtp_EnableLog(trace_.c_str(), 3), 0);
  }
  void TearDown() override {
    smtp_DisableLog();
    ExpectNoSecretIn(ReadWholeFile(trace_), "the trace");
    wrenmail_SetCaFile(nullptr);
    SmtpPeerTest::TearDown();
  }
  static int SecureLogin(const ScriptedPeer& peer, int security, const char* auth_user = "ann",
                         const char* mechanism = "", const char* host = "127.0.0.1") {
    ClearLastMsg();
    return wrenmail_SmtpLoginSecure(host, peer.port(), security, "Ann Example", "ann", "example.test",
                                    auth_user, kSecret, mechanism);
  }

  TempDir dir_;
  std::string trace_;
};

// Without TLS and without a user the secure login is the plain login: the
// same lines on the wire, the same session and the same last message.
TEST_F(SmtpSecureLogin, PlainWithoutUserIsThePlainLoginByteForByte) {
  ScriptedPeer plain({Greeted().Expect().Send("250 ok\r\n")});
  const int h1 = Login(plain);
  ASSERT_GT(h1, 0) << LastMessage();
  const std::string plain_message = LastMessage();
  EXPECT_EQ(smtp_InitMail(h1), 0);
  const std::string plain_reply = ReplyText(h1);
  plain.Finish();

  ScriptedPeer secure({Greeted().Expect().Send("250 ok\r\n")});
  const int h2 = SecureLogin(secure, 0, "");
  ASSERT_GT(h2, 0) << LastMessage();
  EXPECT_EQ(LastMessage(), plain_message);
  EXPECT_EQ(smtp_InitMail(h2), 0);
  EXPECT_EQ(ReplyText(h2), plain_reply);
  secure.Finish();
  EXPECT_EQ(secure.Transcript(), plain.Transcript());
  EXPECT_EQ(secure.Transcript(), (Lines{kHelo, kMailFrom}));
}

TEST_F(SmtpSecureLogin, PortZeroTakesTheStandardPortOfTheMode) {
  smtp_DefaultTimeOut(1);
  const int ports[] = {25, 587, 465};
  for (int security = 0; security < 3; ++security) {
    SCOPED_TRACE(security);
    FixedPortListener listener(ports[security]);
    if (!listener.listening()) GTEST_SKIP() << "port " << ports[security] << " cannot be taken here";
    ClearLastMsg();
    EXPECT_EQ(wrenmail_SmtpLoginSecure("127.0.0.1", 0, security, "", "ann", "example.test", "", "", ""),
              -1);  // nobody greets
    EXPECT_TRUE(listener.Connected());
  }
}

// Successful logins: the lines the peer gets in each mode and mechanism.
// The secret goes only where it must, and the session then works.
TEST_F(SmtpSecureLogin, SaslExchangesOverEachMode) {
  struct Case {
    const char* what;
    int security;
    const char* mechanism;
    PeerScript script;
    bool tls_first;
    Lines transcript;
  } cases[] = {
      {"PLAIN after STARTTLS", 1, "",
       StartTlsThenOffering("250-peer\r\n250 AUTH LOGIN PLAIN\r\n").Expect().Send("235 2.7.0 ok\r\n"), false,
       {kEhlo, "STARTTLS\r\n", kEhlo, kAuthPlain}},
      {"LOGIN, the only one offered, over TLS from the first byte", 2, "",
       Offering("250-peer\r\n250 AUTH LOGIN\r\n")
           .Expect()
           .Send("334 VXNlcm5hbWU6\r\n")
           .Expect()
           .Send("334 UGFzc3dvcmQ6\r\n")
           .Expect()
           .Send("235 ok\r\n"),
       true,
       {kEhlo, "AUTH LOGIN\r\n", "YW5u\r\n", "czNjcmV0LVBhNTU=\r\n"}},
      {"XOAUTH2 named", 2, "xoauth2",
       Offering("250-peer\r\n250 AUTH PLAIN XOAUTH2\r\n").Expect().Send("235 ok\r\n"), true,
       {kEhlo, "AUTH XOAUTH2 dXNlcj1hbm4BYXV0aD1CZWFyZXIgczNjcmV0LVBhNTUBAQ==\r\n"}},
      {"old AUTH= form", 2, "PLAIN", Offering("250-peer\r\n250 AUTH=PLAIN\r\n").Expect().Send("235 ok\r\n"),
       true, {kEhlo, kAuthPlain}},
      {"plain to loopback", 0, "", Offering("250-peer\r\n250 AUTH PLAIN\r\n").Expect().Send("235 ok\r\n"),
       false, {kEhlo, kAuthPlain}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedPeer peer({c.script.Expect().Send("250 sender ok\r\n")}, ServingTls(Certificates().server, c.tls_first));
    const int h = SecureLogin(peer, c.security, "ann", c.mechanism);
    ASSERT_GT(h, 0) << LastMessage();
    ExpectNoSecretIn(LastMessage(), "the last message");
    ExpectNoSecretIn(ReplyText(h), "the reply");
    EXPECT_EQ(Session(h).state(), SmtpState::kReady);
    EXPECT_EQ(smtp_InitMail(h), 0) << LastMessage();
    peer.Finish();
    Lines expected = c.transcript;
    expected.push_back(kMailFrom);
    EXPECT_EQ(peer.Transcript(), expected);
    DestroySmtpSessions();
  }
}

// The server's answer over TLS is the one that counts: AUTH offered only in
// the clear is not used, and nothing is sent but the two EHLOs.
TEST_F(SmtpSecureLogin, OnlyTheCapabilitiesOfferedOverTlsCount) {
  ScriptedPeer peer({StartTlsThenOffering("250-peer\r\n250 SIZE 1000\r\n").Expect()},
                    ServingTls(Certificates().server, false));
  EXPECT_EQ(SecureLogin(peer, 1), -1);
  EXPECT_EQ(LastMessage(), "E2502 AUTH not offered by the server");
  peer.Finish();
  EXPECT_EQ(peer.Transcript(), (Lines{kEhlo, "STARTTLS\r\n", kEhlo, "<eof>"}));
}

// Bearer token refused: the server's error challenge is answered with an
// empty line, as the mechanism asks, and its final 535 ends the login.
TEST_F(SmtpSecureLogin, Xoauth2ErrorChallengeIsAnsweredEmptyThenRefused) {
  ScriptedPeer peer({Offering("250-peer\r\n250 AUTH XOAUTH2\r\n")
                         .Expect()
                         .Send("334 eyJzdGF0dXMiOiI0MDEifQ==\r\n")
                         .Expect()
                         .Send("535 5.7.8 token expired\r\n")
                         .Expect()},
                    ServingTls(Certificates().server, true));
  EXPECT_EQ(SecureLogin(peer, 2, "ann", "XOAUTH2"), -1);
  EXPECT_EQ(LastMessage(), "E2505 Authentication refused: 535 5.7.8 token expired\r\n");
  EXPECT_TRUE(SmtpSessions().Empty());
  peer.Finish();
  EXPECT_EQ(peer.Transcript(),
            (Lines{kEhlo, "AUTH XOAUTH2 dXNlcj1hbm4BYXV0aD1CZWFyZXIgczNjcmV0LVBhNTUBAQ==\r\n", "\r\n", "<eof>"}));
  smtp_DisableLog();  // flushes the trace
  const std::string trace = ReadWholeFile(trace_);
  EXPECT_NE(trace.find("challenge {\"status\":\"401\"}"), std::string::npos) << trace;
}

// Every refusal ends the login with its reason as the last message, and the
// peer's transcript shows what left the client: never MAIL, and AUTH only in
// the cases where the server itself refused it.
TEST_F(SmtpSecureLogin, RefusalsEndTheLoginWithTheirReason) {
  const TestCertificates& files = Certificates();
  const std::string starttls_offered = "250-peer\r\n250-STARTTLS\r\n250 AUTH PLAIN\r\n";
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
      {"wrong host name after STARTTLS", 1, "", "localhost",
       Offering(starttls_offered).Expect().Send("220 go ahead\r\n").StartTls().Expect(2000),
       ServingTls(files.other_host, false), "E2501 Certificate of localhost refused: hostname mismatch",
       {kEhlo, "STARTTLS\r\n", "<tls failed>"}},
      {"expired certificate", 2, "", "localhost", PeerScript().Expect(2000), ServingTls(files.expired, true),
       "E2501 Certificate of localhost refused: certificate has expired", {"<tls failed>"}},
      {"STARTTLS not offered", 1, "", "127.0.0.1", Offering("250-peer\r\n250 AUTH PLAIN\r\n").Expect(),
       ServingTls(files.server, false), "E2502 STARTTLS not offered by the server", {kEhlo, "<eof>"}},
      {"STARTTLS refused", 1, "", "127.0.0.1",
       Offering(starttls_offered).Expect().Send("454 4.7.0 TLS not available\r\n").Expect(),
       ServingTls(files.server, false), "E2503 STARTTLS refused: 454 4.7.0 TLS not available\r\n",
       {kEhlo, "STARTTLS\r\n", "<eof>"}},
      {"bytes after the go-ahead", 1, "", "127.0.0.1",
       Offering(starttls_offered).Expect().Send("220 go\r\n250 injected\r\n").Expect(),
       ServingTls(files.server, false), "E2504 Unexpected data from the server before the TLS handshake",
       {kEhlo, "STARTTLS\r\n", "<eof>"}},
      {"AUTH refused", 2, "", "127.0.0.1",
       Offering("250-peer\r\n250 AUTH PLAIN\r\n").Expect().Send("535 5.7.8 bad credentials\r\n").Expect(),
       ServingTls(files.server, true), "E2505 Authentication refused: 535 5.7.8 bad credentials\r\n",
       {kEhlo, kAuthPlain, "<eof>"}},
      {"mechanism not offered", 2, "LOGIN", "127.0.0.1", Offering("250-peer\r\n250 AUTH PLAIN\r\n").Expect(),
       ServingTls(files.server, true), "E2506 Authentication mechanism LOGIN not offered by the server",
       {kEhlo, "<eof>"}},
      {"no AUTH at all", 2, "", "127.0.0.1", Offering("250 peer\r\n").Expect(), ServingTls(files.server, true),
       "E2502 AUTH not offered by the server", {kEhlo, "<eof>"}},
      {"AUTH with none the library speaks", 2, "", "127.0.0.1",
       Offering("250-peer\r\n250 AUTH CRAM-MD5 GSSAPI\r\n").Expect(), ServingTls(files.server, true),
       "E2506 Authentication mechanism PLAIN or LOGIN not offered by the server", {kEhlo, "<eof>"}},
      {"unknown mechanism", 2, "CRAM-MD5", "127.0.0.1",
       Offering("250-peer\r\n250 AUTH PLAIN CRAM-MD5\r\n").Expect(), ServingTls(files.server, true),
       "E2510 Unknown authentication mechanism CRAM-MD5", {kEhlo, "<eof>"}},
      {"USER is no SMTP mechanism", 2, "USER", "127.0.0.1", Offering("250-peer\r\n250 AUTH PLAIN\r\n").Expect(),
       ServingTls(files.server, true), "E2510 Unknown authentication mechanism USER", {kEhlo, "<eof>"}},
      {"TLS 1.1 only", 2, "", "127.0.0.1", PeerScript().Expect(2000),
       ServingTls(files.server, true, TLS1_1_VERSION),
       "E2500 TLS error: the server does not speak TLS 1.2 or later", {"<tls failed>"}},
      {"a plain port's greeting instead of TLS", 2, "", "127.0.0.1",
       PeerScript().Send("220 this is no TLS server\r\n").Discard(1500), PeerOptions{},
       "E2500 TLS error: the server did not start TLS; this port may want security 1", {}},
      {"silence instead of a handshake", 2, "", "127.0.0.1", PeerScript().Silence(3000), PeerOptions{},
       "E2500 TLS error: no answer to the handshake in time", {}},
      {"garbage after STARTTLS", 1, "", "127.0.0.1",
       Offering(starttls_offered).Expect().Send("220 go ahead\r\n").Silence(200).Send("garbage\r\n").Discard(1500),
       PeerOptions{}, "E2500 TLS error: wrong version number", {kEhlo, "STARTTLS\r\n"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedPeer peer({c.script}, c.options);
    EXPECT_EQ(SecureLogin(peer, c.security, "ann", c.mechanism, c.host), -1);
    EXPECT_EQ(LastMessage(), c.message);
    EXPECT_TRUE(SmtpSessions().Empty());
    peer.Finish();
    const Lines transcript = peer.Transcript();
    EXPECT_EQ(transcript, c.transcript);
    EXPECT_FALSE(AnyLineStartsWith(transcript, "MAIL"));
    if (c.transcript.size() < 2 || c.transcript[1] != kAuthPlain) {
      EXPECT_FALSE(AnyLineStartsWith(transcript, "AUTH"));
    }
  }
}

TEST_F(SmtpSecureLogin, InvalidSecurityModeConnectsNowhere) {
  for (const int security : {-1, 3}) {
    SCOPED_TRACE(security);
    ScriptedPeer peer({PeerScript().Expect()}, 300);
    EXPECT_EQ(SecureLogin(peer, security), -1);
    EXPECT_EQ(LastMessage(), "E2509 Invalid security mode " + std::to_string(security));
    peer.Finish();
    EXPECT_EQ(peer.Transcript(), Lines{});
  }
}

// The loopback exception is the only one: a server elsewhere gets no secret
// over a plain connection, yet gets it once TLS is up. The peer is on
// loopback, so the session is told to count it as remote.
TEST_F(SmtpSecureLogin, NoSecretOverAPlainConnectionToARemoteServer) {
  {
    ScriptedPeer peer({Offering("250-peer\r\n250 AUTH PLAIN LOGIN\r\n").Expect()});
    CSmtp session("Ann Example", "ann", "example.test");
    session.TreatPeerAsRemoteForTest();
    ClearLastMsg();
    EXPECT_EQ(session.ConnectSecure("127.0.0.1", peer.port(), 0, "ann", kSecret, ""), -1);
    EXPECT_EQ(LastMessage(), "E2507 Secret not sent: the connection to 127.0.0.1 is not encrypted");
    EXPECT_FALSE(session.connected());
    peer.Finish();
    EXPECT_EQ(peer.Transcript(), (Lines{kEhlo, "<eof>"}));
  }
  {
    ScriptedPeer peer({StartTlsThenOffering("250-peer\r\n250 AUTH PLAIN\r\n").Expect().Send("235 ok\r\n")},
                      ServingTls(Certificates().server, false));
    CSmtp session("Ann Example", "ann", "example.test");
    session.TreatPeerAsRemoteForTest();
    ClearLastMsg();
    EXPECT_EQ(session.ConnectSecure("127.0.0.1", peer.port(), 1, "ann", kSecret, ""), 0) << LastMessage();
    session.Disconnect();
    peer.Finish();
    EXPECT_EQ(peer.Transcript(), (Lines{kEhlo, "STARTTLS\r\n", kEhlo, kAuthPlain}));
  }
}

// The host is checked on the upgraded connection as it was connected to: a
// name against the certificate's names, and sent as SNI; an address, also
// as an SMTP address literal in brackets, against its addresses, unnamed.
TEST_F(SmtpSecureLogin, HostIsVerifiedAfterStartTlsAsItWasConnectedTo) {
  struct Case {
    const char* host;
    const char* server_name;
  } cases[] = {{"localhost", "localhost"}, {"[127.0.0.1]", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    ScriptedPeer peer({StartTlsThenOffering("250-peer\r\n250 AUTH PLAIN\r\n").Expect().Send("235 ok\r\n")},
                      ServingTls(Certificates().server, false));
    const int h = SecureLogin(peer, 1, "ann", "PLAIN", c.host);
    ASSERT_GT(h, 0) << LastMessage();
    peer.Finish();
    EXPECT_EQ(peer.ServerName(), c.server_name);
    DestroySmtpSessions();
  }
  smtp_DisableLog();  // flushes the trace
  const std::string trace = ReadWholeFile(trace_);
  EXPECT_NE(trace.find("TLS: certificate verified: /CN=server.test\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("AUTH PLAIN xxxx"), std::string::npos) << trace;
}

}  // namespace
}  // namespace wrenmail::test
