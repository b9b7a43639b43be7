// Throughput of the paths a large message takes: the session's line reader
// (a RETR answer over loopback from a minimal in-process server), the
// structure scan of a stored multipart message, and ReadAttached with small
// and large caller buffers. Each figure is bytes per second of message.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "frame/wrenmail.h"

namespace {

// 24 MiB is a multiple of 3, so the encoded attachment needs no '=' padding.
constexpr std::size_t kAttachmentBytes = 24 * 1024 * 1024;

std::string Base64Lines(const std::string& raw) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters per three bytes, plus CR LF for each 57-byte line, plus slack.
  out.reserve(raw.size() / 3 * 4 + raw.size() / 57 * 2 + 8);
  std::size_t column = 0;
  for (std::size_t i = 0; i < raw.size(); i += 3) {
    const unsigned b0 = static_cast<unsigned char>(raw[i]);
    const unsigned b1 = i + 1 < raw.size() ? static_cast<unsigned char>(raw[i + 1]) : 0;
    const unsigned b2 = i + 2 < raw.size() ? static_cast<unsigned char>(raw[i + 2]) : 0;
    out += kAlphabet[b0 >> 2];
    out += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    // A final group of one byte ends in "=="; a group of two bytes ends in a single "=".
    out += i + 1 < raw.size() ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
    out += i + 2 < raw.size() ? kAlphabet[b2 & 63] : '=';
    column += 4;
    // 76 characters are 19 groups, that is 57 input bytes per line.
    if (column == 76) {
      out += "\r\n";
      column = 0;
    }
  }
  // A last partial line still ends in CR LF, so the closing boundary starts on a line of its own.
  if (column != 0) out += "\r\n";
  return out;
}

// A multipart message (a text part and a base64 attachment, CR LF) in a
// private folder, made once.
class Sample {
 public:
  Sample() {
    char pattern[] = "/tmp/wrenmail-reader-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    dir_ = pattern;
    // A fixed seed keeps the attachment the same on every run.
    std::mt19937 gen(7);
    std::string raw(kAttachmentBytes, '\0');
    for (auto& b : raw) b = static_cast<char>(gen() & 0xff);
    std::string text;
    // 2000 lines of 47 bytes make a text part of 94,000 bytes.
    for (int i = 0; i < 2000; ++i) text += "Some words of the message text, a line of it.\r\n";
    message_ =
        "From: a@example.test\r\nTo: b@example.test\r\nSubject: sample\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b-1\"\r\n\r\n"
        "--b-1\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" +
        text +
        "--b-1\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment; filename=\"data.bin\"\r\n\r\n" +
        Base64Lines(raw) + "--b-1--\r\n";
    std::FILE* f = std::fopen(MailPath().c_str(), "wb");
    if (f == nullptr) std::abort();
    std::fwrite(message_.data(), 1, message_.size(), f);
    std::fclose(f);
  }
  ~Sample() {
    std::remove(MailPath().c_str());
    std::remove(OutPath().c_str());
    rmdir(dir_.c_str());
  }
  std::string MailPath() const { return dir_ + "/mail.eml"; }
  std::string OutPath() const { return dir_ + "/out"; }
  const std::string& message() const { return message_; }

 private:
  std::string dir_;
  std::string message_;
};

// Built on first use and removed at program exit, like the codec samples.
const Sample& TheSample() {
  static const Sample sample;
  return sample;
}

// Loops over partial sends. MSG_NOSIGNAL makes a closed peer return an error instead of raising
// SIGPIPE, and any error simply stops sending.
void SendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// Answers one POP3 session: every command gets +OK, RETR gets the message.
void ServeOnce(int listener, const std::string* message) {
  // Accepts exactly one connection per call; a failed accept ends the session at once.
  const int fd = ::accept(listener, nullptr, nullptr);
  if (fd < 0) return;
  SendAll(fd, "+OK ready\r\n");
  std::string pending;
  char chunk[512];
  for (;;) {
    // Reads from the socket only when no complete line is buffered; each command is cut at its LF.
    const std::size_t lf = pending.find('\n');
    if (lf == std::string::npos) {
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      pending.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    const std::string command = pending.substr(0, lf + 1);
    pending.erase(0, lf + 1);
    if (command.rfind("RETR", 0) == 0) {
      // The stored message follows +OK unchanged, then the terminating dot line.
      SendAll(fd, "+OK\r\n" + *message + ".\r\n");
    } else {
      SendAll(fd, "+OK\r\n");
      // QUIT gets its +OK, and then the loop ends and the socket closes.
      if (command.rfind("QUIT", 0) == 0) break;
    }
  }
  ::close(fd);
}

void LineReaderRetrieval(benchmark::State& state) {
  const Sample& s = TheSample();
  // The zeroed port asks the kernel for any free loopback port, which getsockname then reads back.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener, 4) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    state.SkipWithError("no loopback listener");
    return;
  }
  const int port = ntohs(address.sin_port);
  for (auto _ : state) {
    // A new server thread per iteration answers one session, so every iteration logs in anew.
    std::thread server(ServeOnce, listener, &s.message());
    const int handle = pop3_NewHandle();
    pop3_SetTimeOut(handle, 30);
    // Any result other than exactly the message size counts as failure.
    if (pop3_LoginPort(handle, "127.0.0.1", port, "u", "p") != 0 ||
        pop3_RetrieveIntoFile(handle, 1, s.OutPath().c_str(), 1) != static_cast<int>(s.message().size())) {
      state.SkipWithError("retrieval failed");
    }
    pop3_Quit(handle);
    // Joining before the next iteration keeps one server at a time on the listener.
    server.join();
  }
  ::close(listener);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(s.message().size()));
}
// Real time, because the work is split between this thread and the server thread.
BENCHMARK(LineReaderRetrieval)->Unit(benchmark::kMillisecond)->UseRealTime();

void StructureScan(benchmark::State& state) {
  const Sample& s = TheSample();
  const int handle = pop3_NewHandle();
  for (auto _ : state) {
    // Every iteration scans the whole file again on the one handle.
    if (pop3_OpenMailFile(handle, s.MailPath().c_str()) < 0) state.SkipWithError("open failed");
  }
  pop3_Quit(handle);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(s.message().size()));
}
BENCHMARK(StructureScan)->Unit(benchmark::kMillisecond);

// The attachment is part 2 (the text is part 1); the figure counts the
// encoded bytes of the part, as they stand in the file.
void ReadAttached(benchmark::State& state) {
  const Sample& s = TheSample();
  const int handle = pop3_NewHandle();
  if (pop3_OpenMailFile(handle, s.MailPath().c_str()) < 0) {
    state.SkipWithError("open failed");
    return;
  }
  // The caller buffer is 4 KiB or 64 KiB, as registered below.
  std::vector<char> buffer(static_cast<std::size_t>(state.range(0)));
  std::int64_t decoded = 0;
  for (auto _ : state) {
    // Each iteration opens part 2 and reads until ReadAttached returns 0 or less.
    if (pop3_OpenAttached(handle, 2) < 0) state.SkipWithError("no part 2");
    int got = 0;
    while ((got = pop3_ReadAttached(handle, buffer.data(), static_cast<int>(buffer.size()))) > 0) decoded += got;
  }
  pop3_Quit(handle);
  // decoded sums over all iterations; dividing by the iteration count, with 0 treated as 1, gives
  // one pass.
  state.counters["decoded_per_iteration"] =
      static_cast<double>(decoded) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
  state.SetBytesProcessed(decoded);
}
// Runs with caller buffers of 4 KiB and 64 KiB.
BENCHMARK(ReadAttached)->Arg(4 * 1024)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
