// A scripted mail server for protocol tests. It listens on 127.0.0.1 (or ::1)
// on a free port inside the test process (its own thread) and plays one
// script per connection it accepts: send bytes, read a command line and
// record it, stay silent, close, take the server side of a TLS handshake
// (after which the steps run over TLS). A protocol case is then a script, the transcript the client
// must produce, the result and the last message it must end with.
//
//   ScriptedPeer peer({PeerScript()
//                          .Send("220 hi\r\n")
//                          .Expect()                 // records "HELO x\r\n"
//                          .Send("250 ok\r\n")
//                          .Expect()
//                          .SendSplit("250-a\r\n250 b\r\n", {2, 9}, 20)
//                          .Silence(300)
//                          .Close()});
//   ... run the client against peer.port() ...
//   EXPECT_TRUE(peer.Finish());                      // joins, bounded
//   EXPECT_EQ(peer.Transcript(), (Lines{"HELO x\r\n", "NOOP\r\n"}));
//
// Connections are served one after another: a script runs to its end before
// the next connection is accepted, so two sessions that must be open at the
// same time need two peers.
//
// Every wait is bounded: accepting a connection, each Expect and each
// ExpectData give up after the step's time-out (default 5 s) and record
// "<timeout>"; a client that closes while the peer reads records "<eof>" and
// ends that connection's script. A handshake that fails records
// "<tls failed>" and ends the script there. The destructor stops the thread
// at once.
//
// TLS:
//   ScriptedPeer peer({PeerScript().Send("220 hi\r\n").Expect().Send("220 go\r\n")
//                          .StartTls().Expect()},
//                     PeerOptions{.tls = {.cert = c.server.cert, .key = c.server.key}});
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wrenmail::test {

using Lines = std::vector<std::string>;

class PeerTlsServer;

inline constexpr int kPeerDefaultWaitMs = 5000;

// What the peer does on one connection, step by step.
class PeerScript {
 public:
  // Sends the bytes in one send.
  PeerScript& Send(std::string bytes);
  // Sends the bytes in pieces, cut before each offset of cuts (ascending),
  // pausing pause_ms between pieces so the client sees separate receives.
  PeerScript& SendSplit(std::string bytes, std::vector<size_t> cuts, int pause_ms = 30);
  // Reads one line (up to and including LF) and records it in the transcript.
  PeerScript& Expect(int wait_ms = kPeerDefaultWaitMs);
  // Reads message data up to and including the line "." (CR LF . CR LF at the
  // start counts too) and records all of it as one transcript entry.
  PeerScript& ExpectData(int wait_ms = kPeerDefaultWaitMs);
  // Sends nothing and reads nothing for ms milliseconds (data the client
  // sends meanwhile stays unread until the next Expect).
  PeerScript& Silence(int ms);
  // Closes the connection; any later step is skipped.
  PeerScript& Close();
  // Aborts the connection with a reset instead of an orderly close.
  PeerScript& Reset();
  // Reads and drops whatever the client sends for ms milliseconds (or until
  // it closes), so that a following Close is an orderly one.
  PeerScript& Discard(int ms);
  // The server side of a TLS handshake with the peer's certificate; the
  // steps after it run over TLS. Needs PeerOptions::tls.
  PeerScript& StartTls(int wait_ms = kPeerDefaultWaitMs);

  struct Step {
    enum Kind { kSend, kExpect, kExpectData, kSilence, kClose, kReset, kDiscard, kStartTls } kind;
    std::string bytes;
    std::vector<size_t> cuts;
    int ms = 0;
  };
  const std::vector<Step>& steps() const { return steps_; }

 private:
  std::vector<Step> steps_;
};

// The server side of TLS: certificate chain and key (PEM files), the highest
// protocol version it speaks (0: any; TLS1_1_VERSION makes a peer an old
// client must refuse), and whether the handshake comes first on every
// connection, before the script's first step.
struct PeerTls {
  std::string cert;
  std::string key;
  int max_version = 0;
  bool from_first_byte = false;
};

struct PeerOptions {
  PeerTls tls;
  bool ipv6 = false;  // listen on ::1 instead of 127.0.0.1
  int accept_wait_ms = kPeerDefaultWaitMs;
};

class ScriptedPeer {
 public:
  // One script per connection, played in the order the connections arrive.
  // When a script runs out without Close, the peer closes the connection.
  explicit ScriptedPeer(std::vector<PeerScript> scripts, int accept_wait_ms = kPeerDefaultWaitMs);
  ScriptedPeer(std::vector<PeerScript> scripts, PeerOptions options);
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  int port() const { return port_; }

  // Waits for every script to end (each step is bounded, so this is too) and
  // returns true when every step ran without "<timeout>" or a socket error.
  bool Finish();

  // Everything the client sent, in order, over all connections: one entry per
  // Expect / ExpectData, plus "<eof>" or "<timeout>" where a read ended so.
  Lines Transcript() const;
  // A description of the first thing that went wrong, empty when nothing did.
  std::string Problem() const;
  // The server name (SNI) the client sent in the last handshake; empty when
  // it sent none.
  std::string ServerName() const;

 private:
  void Run();
  void Play(int connection, const PeerScript& script);
  void Record(std::string entry);
  void NoteProblem(const std::string& what);

  void Listen();

  std::vector<PeerScript> scripts_;
  PeerOptions options_;
  int accept_wait_ms_;
  std::unique_ptr<PeerTlsServer> tls_server_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  Lines transcript_;
  std::string problem_;
  std::string server_name_;
};

}  // namespace wrenmail::test
