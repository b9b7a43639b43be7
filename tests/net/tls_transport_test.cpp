// The TLS face against the scripted peer taking the server side: what a
// verified connection carries, which certificates are refused and why, and
// how a peer that does not speak TLS properly ends the handshake.
#include "net/tls_transport.h"

#include <openssl/ssl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/library_state.h"
#include "frame/lifecycle.h"
#include "frame/messages.h"
#include "net/transport.h"
#include "net/xsoc.h"
#include "scripted_peer.h"
#include "temp_dir.h"
#include "test_certificates.h"
#include "wrenmail.h"

namespace wrenmail {
namespace {

using test::Certificates;
using test::CertificateFiles;
using test::Lines;
using test::PeerOptions;
using test::PeerScript;
using test::PeerTls;
using test::ScriptedPeer;
using test::ServingTls;

// A plain connection to the peer, ready for the handshake.
std::unique_ptr<Transport> Plain(const ScriptedPeer& peer, const char* address = "127.0.0.1") {
  const int socket = Xsoc::Connect(address, peer.port());
  EXPECT_GE(socket, 0) << LastMsg();
  return MakePlainTransport(socket);
}

// What arrives until the peer closes or length bytes are there, in receives
// of at most piece bytes.
std::string ReceiveAll(Transport& transport, size_t length, int piece) {
  std::string received;
  std::vector<char> buffer(static_cast<size_t>(piece));
  for (int i = 0; i < 100000 && received.size() < length; ++i) {
    const int got = transport.Receive(buffer.data(), piece, 5);
    if (got <= 0) break;
    received.append(buffer.data(), static_cast<size_t>(got));
  }
  return received;
}

class TlsTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Certificates().made) << "openssl could not make the test certificates";
    ClearLastMsg();
    previous_timeout_ = smtp_DefaultTimeOut(5);
    ASSERT_EQ(wrenmail_SetCaFile(Certificates().ca.c_str()), 0) << LastMsg();
  }
  void TearDown() override {
    wrenmail_SetCaFile(nullptr);
    smtp_DefaultTimeOut(previous_timeout_);
  }
  int previous_timeout_ = 60;
};

// The host is read once, as the connect reads it: an address in brackets or
// in a short form is checked against the certificate's IP addresses and
// goes out without SNI; only a name is checked as a name and sent.
TEST_F(TlsTransportTest, VerifiedConnectionCarriesBytesBothWays) {
  struct Case {
    const char* host;
    const char* server_name;  // what the peer must see as SNI
    const char* checked;      // the host as the trace names it
  } cases[] = {{"127.0.0.1", "", "127.0.0.1"},
               {"localhost", "localhost", "localhost"},
               {"[127.0.0.1]", "", "127.0.0.1"},
               {"127.1", "", "127.0.0.1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    test::TempDir dir;
    const std::string trace = dir.File("trace");
    ASSERT_EQ(smtp_EnableLog(trace.c_str(), 1), 0);
    ClearLastMsg();
    ScriptedPeer peer({PeerScript().Send("220 plain\r\n").StartTls().Send("220 hello\r\n").Expect().Send("250 bye\r\n")},
                      ServingTls(Certificates().server));
    std::unique_ptr<Transport> plain = Plain(peer, c.host);
    char buffer[64];
    ASSERT_EQ(plain->Receive(buffer, sizeof buffer, 5), 11);
    const int socket = plain->Socket();
    std::unique_ptr<Transport> tls = StartTls(std::move(plain), c.host, 5);
    ASSERT_NE(tls, nullptr) << LastMsg();
    EXPECT_TRUE(tls->Secure());
    EXPECT_EQ(tls->Socket(), socket);
    EXPECT_EQ(tls->Release(), -1);  // the socket stays with the TLS session
    ASSERT_EQ(tls->Receive(buffer, sizeof buffer, 5), 11);
    EXPECT_EQ(std::string(buffer, 11), "220 hello\r\n");
    EXPECT_EQ(tls->Send("EHLO x\r\n", 8, 5), 8);
    ASSERT_EQ(tls->Receive(buffer, sizeof buffer, 5), 9);
    EXPECT_EQ(std::string(buffer, 9), "250 bye\r\n");
    EXPECT_EQ(tls->Receive(buffer, sizeof buffer, 5), 0);  // the peer closed
    EXPECT_TRUE(tls->Close());
    EXPECT_EQ(tls->Socket(), -1);
    EXPECT_TRUE(peer.Finish()) << peer.Problem();
    EXPECT_EQ(peer.Transcript(), (Lines{"EHLO x\r\n"}));
    EXPECT_EQ(peer.ServerName(), c.server_name);
    EXPECT_FALSE(HasLastMsg()) << LastMsg();
    smtp_DisableLog();
    const std::string written = test::ReadWholeFile(trace);
    EXPECT_NE(written.find("TLS: connected to " + std::string(c.checked) + " with TLSv1.3, cipher "),
              std::string::npos) << written;
    EXPECT_NE(written.find("TLS: certificate verified: /CN=server.test\n"), std::string::npos) << written;
  }
}

// TLS from the first byte, over IPv6: the address literal, bare or in
// brackets, is checked against the certificate's IPv6 address and is not
// sent as a name.
TEST_F(TlsTransportTest, HandshakeRightAfterTheConnectOverIpv6) {
  for (const char* host : {"::1", "[::1]", "0:0:0:0:0:0:0:1"}) {
    SCOPED_TRACE(host);
    PeerOptions options = ServingTls(Certificates().server);
    options.tls.from_first_byte = true;
    options.ipv6 = true;
    ScriptedPeer peer({PeerScript().Send("+OK ready\r\n").Expect()}, options);
    std::unique_ptr<Transport> tls = StartTls(Plain(peer, host), host, 5, TlsStart::kFirstByte);
    ASSERT_NE(tls, nullptr) << LastMsg();
    char buffer[32];
    ASSERT_EQ(tls->Receive(buffer, sizeof buffer, 5), 11);
    EXPECT_EQ(std::string(buffer, 11), "+OK ready\r\n");
    EXPECT_EQ(tls->Send("CAPA\r\n", 6, 5), 6);
    tls.reset();
    EXPECT_TRUE(peer.Finish()) << peer.Problem();
    EXPECT_EQ(peer.Transcript(), (Lines{"CAPA\r\n"}));
    EXPECT_EQ(peer.ServerName(), "");
  }
}

// The client refuses in the handshake, so the peer never sees a byte of the
// session: its script ends at the handshake.
TEST_F(TlsTransportTest, RefusedCertificatesNameTheVerifiersReason) {
  const test::TestCertificates& files = Certificates();
  struct Case {
    const char* what;
    CertificateFiles served;
    const char* host;
    bool system_store;
    std::string message;
  } cases[] = {
      {"unknown CA", files.unknown, "127.0.0.1", false,
       "E2501 Certificate of 127.0.0.1 refused: unable to get local issuer certificate"},
      {"other host by name", files.other_host, "localhost", false,
       "E2501 Certificate of localhost refused: hostname mismatch"},
      {"other host by address", files.other_host, "127.0.0.1", false,
       "E2501 Certificate of 127.0.0.1 refused: IP address mismatch"},
      {"other host by a bracketed address", files.other_host, "[127.0.0.1]", false,
       "E2501 Certificate of 127.0.0.1 refused: IP address mismatch"},
      {"the name only in the common name", files.cn_only, "localhost", false,
       "E2501 Certificate of localhost refused: hostname mismatch"},
      {"expired", files.expired, "localhost", false,
       "E2501 Certificate of localhost refused: certificate has expired"},
      {"test CA not in the system store", files.server, "localhost", true,
       "E2501 Certificate of localhost refused: unable to get local issuer certificate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(wrenmail_SetCaFile(c.system_store ? "" : files.ca.c_str()), 0);
    ClearLastMsg();
    ScriptedPeer peer({PeerScript().StartTls().Expect(2000)}, ServingTls(c.served));
    std::unique_ptr<Transport> plain = Plain(peer);
    EXPECT_EQ(StartTls(std::move(plain), c.host, 5), nullptr);
    EXPECT_EQ(LastMsg(), c.message);
    peer.Finish();
    EXPECT_EQ(peer.Transcript(), (Lines{"<tls failed>"}));
  }
}

TEST_F(TlsTransportTest, PeerThatDoesNotCompleteTheHandshakeFailsClearly) {
  struct Case {
    const char* what;
    PeerScript script;
    PeerOptions options;
    std::string message;
    TlsStart start = TlsStart::kAfterUpgrade;
  } cases[] = {
      {"text instead of a handshake", PeerScript().Send("220 this is no TLS server\r\n").Discard(2000), {},
       "E2500 TLS error: wrong version number"},
      {"a plain port's greeting instead of TLS from the first byte",
       PeerScript().Send("220 this is no TLS server\r\n").Discard(2000), {},
       "E2500 TLS error: the server did not start TLS; this port may want security 1", TlsStart::kFirstByte},
      {"silence", PeerScript().Silence(4000), {}, "E2500 TLS error: no answer to the handshake in time"},
      {"close", PeerScript().Discard(300).Close(), {}, "E2500 TLS error: connection closed during the handshake"},
      {"reset", PeerScript().Discard(300).Reset(), {}, "E2500 TLS error: Connection reset"},
      {"TLS 1.1 only", PeerScript().StartTls(), ServingTls(Certificates().server, false, TLS1_1_VERSION),
       "E2500 TLS error: the server does not speak TLS 1.2 or later"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearLastMsg();
    ScriptedPeer peer({c.script}, c.options);
    std::unique_ptr<Transport> plain = Plain(peer);
    EXPECT_EQ(StartTls(std::move(plain), "localhost", 1, c.start), nullptr);
    EXPECT_EQ(LastMsg(), c.message);
  }
}

TEST_F(TlsTransportTest, StartTlsWithoutASocketFails) {
  EXPECT_EQ(StartTls(nullptr, "localhost", 1), nullptr);
  EXPECT_EQ(LastMsg(), "E2500 TLS error: Not connected");
}

// Megabytes each way, the receives much smaller than a TLS record, and the
// sends much larger: every byte arrives once and in order.
TEST_F(TlsTransportTest, LargeTransfersArriveWhole) {
  std::string up;
  for (int i = 0; up.size() < 3 * 1024 * 1024; ++i) up += "line " + std::to_string(i) + " of the upload\r\n";
  up += ".\r\n";
  std::string down;
  for (int i = 0; down.size() < 3 * 1024 * 1024; ++i) down += std::to_string(i * 7919LL % 1000003) + ",";
  ScriptedPeer peer({PeerScript().StartTls().ExpectData(30000).Send(down)}, ServingTls(Certificates().server));
  std::unique_ptr<Transport> tls = StartTls(Plain(peer), "localhost", 5);
  ASSERT_NE(tls, nullptr) << LastMsg();
  EXPECT_EQ(tls->Send(up.data(), static_cast<int>(up.size()), 5), static_cast<int>(up.size()));
  const std::string received = ReceiveAll(*tls, down.size(), 1000);
  EXPECT_TRUE(received == down) << "received " << received.size() << " of " << down.size() << " bytes";
  EXPECT_TRUE(peer.Finish()) << peer.Problem();
  const Lines transcript = peer.Transcript();
  ASSERT_EQ(transcript.size(), 1u);
  EXPECT_TRUE(transcript[0] == up) << "the peer got " << transcript[0].size() << " of " << up.size() << " bytes";
}

// Bytes already decrypted wait inside TLS, where a poll of the socket cannot
// see them; time-outs still end a receive with nothing.
TEST_F(TlsTransportTest, ReadableCountsBytesHeldInsideTls) {
  ScriptedPeer peer({PeerScript().StartTls().Send("one\r\ntwo\r\n").Silence(1500).Send("three\r\n")},
                    ServingTls(Certificates().server));
  std::unique_ptr<Transport> tls = StartTls(Plain(peer), "localhost", 5);
  ASSERT_NE(tls, nullptr) << LastMsg();
  char buffer[16];
  EXPECT_TRUE(tls->Readable(3));
  ASSERT_EQ(tls->Receive(buffer, 5, 3), 5);
  EXPECT_EQ(std::string(buffer, 5), "one\r\n");
  EXPECT_TRUE(tls->Readable(0));  // the rest of the record
  ASSERT_EQ(tls->Receive(buffer, sizeof buffer, 0), 5);
  EXPECT_EQ(std::string(buffer, 5), "two\r\n");
  EXPECT_FALSE(tls->Readable(0));
  EXPECT_EQ(tls->Receive(buffer, sizeof buffer, 1), 0);  // time-out
  EXPECT_TRUE(tls->Readable(5));
  ASSERT_EQ(tls->Receive(buffer, sizeof buffer, 0), 7);
  EXPECT_EQ(std::string(buffer, 7), "three\r\n");
  EXPECT_TRUE(tls->Readable(3));  // the close counts
  EXPECT_EQ(tls->Receive(buffer, sizeof buffer, 3), 0);
  EXPECT_TRUE(peer.Finish()) << peer.Problem();
}

TEST_F(TlsTransportTest, SendToAPeerThatStoppedReadingEndsWithinTheTimeOut) {
  ScriptedPeer peer({PeerScript().StartTls().Silence(4000)}, ServingTls(Certificates().server));
  std::unique_ptr<Transport> tls = StartTls(Plain(peer), "localhost", 5);
  ASSERT_NE(tls, nullptr) << LastMsg();
  tls->SetTimeouts(1);
  const std::string block(1024 * 1024, 'x');
  int result = 0;
  for (int i = 0; i < 64 && result != -1; ++i) {  // until the buffers are full
    result = tls->Send(block.data(), static_cast<int>(block.size()), 1);
  }
  EXPECT_EQ(result, -1);
  tls.reset();
}

TEST_F(TlsTransportTest, CaFileIsCheckedWhenSet) {
  test::TempDir dir;
  test::WriteWholeFile(dir.File("not.pem"), "no certificate here\n");
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {dir.File("missing.pem"), "E2508 Error reading CA file " + dir.File("missing.pem") + ": No such file or directory"},
      {dir.path(), "E2508 Error reading CA file " + dir.path() + ": not a regular file"},
      {dir.File("not.pem"), "E2508 Error reading CA file " + dir.File("not.pem") + ": no PEM certificate in it"},
      // OpenSSL loads a file of CRLs without complaint, and it trusts nothing.
      {Certificates().crl_only,
       "E2508 Error reading CA file " + Certificates().crl_only + ": no PEM certificate in it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(wrenmail_SetCaFile(c.path.c_str()), -1);
    EXPECT_EQ(LastMsg(), c.message);
    EXPECT_EQ(State().ca_file, Certificates().ca);  // unchanged
  }
  EXPECT_EQ(wrenmail_SetCaFile(""), 0);
  EXPECT_EQ(State().ca_file, "");
  EXPECT_FALSE(HasLastMsg());
  EXPECT_EQ(wrenmail_SetCaFile(Certificates().ca.c_str()), 0);
  EXPECT_EQ(wrenmail_SetCaFile(nullptr), 0);
  EXPECT_EQ(State().ca_file, "");
}

// "" when a handshake with a peer serving served succeeds, else the last
// message. The connection stays open until the peer is done with it, so
// that its close alert does not meet a closed socket.
std::string HandshakeWith(const CertificateFiles& served) {
  ClearLastMsg();
  ScriptedPeer peer({PeerScript().StartTls(1000)}, ServingTls(served));
  std::unique_ptr<Transport> tls = StartTls(Plain(peer), "localhost", 2);
  const std::string message = tls != nullptr ? std::string() : std::string(LastMsg());
  peer.Finish();
  return message;
}

// The same path set again after its file was replaced trusts the new file's
// CA and no longer the old one; a file changed on disk is read again at the
// next handshake even without a new call.
TEST_F(TlsTransportTest, CaFileIsReadAgainWhenSetOrChanged) {
  const test::TestCertificates& files = Certificates();
  const std::string untrusted = "E2501 Certificate of localhost refused: unable to get local issuer certificate";
  test::TempDir dir;
  const std::string path = dir.File("ca.pem");
  test::WriteWholeFile(path, test::ReadWholeFile(files.ca));
  ASSERT_EQ(wrenmail_SetCaFile(path.c_str()), 0) << LastMsg();
  EXPECT_EQ(HandshakeWith(files.server), "");

  test::WriteWholeFile(path, test::ReadWholeFile(files.unknown_ca));
  ASSERT_EQ(wrenmail_SetCaFile(path.c_str()), 0) << LastMsg();
  EXPECT_EQ(HandshakeWith(files.server), untrusted);
  EXPECT_EQ(HandshakeWith(files.unknown), "");

  test::WriteWholeFile(path, test::ReadWholeFile(files.ca));
  EXPECT_EQ(HandshakeWith(files.unknown), untrusted);
  EXPECT_EQ(HandshakeWith(files.server), "");
}

// A CA file that goes away, or no longer holds a certificate, after it was
// set and used ends the trust: the next handshake says why.
TEST_F(TlsTransportTest, CaFileWithdrawnAfterUseIsReported) {
  test::TempDir dir;
  const std::string path = dir.File("ca.pem");
  struct Case {
    const char* what;
    void (*withdraw)(const std::string& path);
    std::string reason;
  } cases[] = {
      {"removed", [](const std::string& p) { ::unlink(p.c_str()); }, "No such file or directory"},
      {"replaced by a CRL alone",
       [](const std::string& p) { test::WriteWholeFile(p, test::ReadWholeFile(Certificates().crl_only)); },
       "no PEM certificate in it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteWholeFile(path, test::ReadWholeFile(Certificates().ca));
    ASSERT_EQ(wrenmail_SetCaFile(path.c_str()), 0) << LastMsg();
    EXPECT_EQ(HandshakeWith(Certificates().server), "");
    c.withdraw(path);
    EXPECT_EQ(HandshakeWith(Certificates().server), "E2508 Error reading CA file " + path + ": " + c.reason);
  }
}

// The shared context is freed by the library's stop (the leak checker of
// the sanitizer build watches this) and built again when next needed.
TEST_F(TlsTransportTest, LibraryStopReleasesTheSharedContext) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(wrenmail_SetCaFile(Certificates().ca.c_str()), 0);
    ScriptedPeer peer({PeerScript().StartTls().Send("220 hi\r\n")}, ServingTls(Certificates().server));
    std::unique_ptr<Transport> tls = StartTls(Plain(peer), "localhost", 5);
    ASSERT_NE(tls, nullptr) << LastMsg();
    char buffer[16];
    EXPECT_EQ(tls->Receive(buffer, sizeof buffer, 5), 8);
    tls.reset();
    EXPECT_TRUE(peer.Finish()) << peer.Problem();
    LibraryStop();
    ASSERT_TRUE(LibraryStart());
    EXPECT_EQ(State().ca_file, "");
  }
}

}  // namespace
}  // namespace wrenmail
