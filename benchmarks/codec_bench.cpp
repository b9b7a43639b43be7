// Encode and decode throughput of the codecs over a few megabytes, through
// files as the library uses them: 512-byte pulls for sending, 512-byte chunks
// of raw text for saving, line by line into memory for reading.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "codec/base64_codec.h"
#include "codec/qp_codec.h"

namespace {

using wrenmail::Base64Codec;
using wrenmail::QpCodec;

// The amount of random raw content; the base64 and quoted-printable samples derive from it.
constexpr std::size_t kContentBytes = 4 * 1024 * 1024;

// A private folder with the sample content and its encodings, made once.
class Samples {
 public:
  Samples() {
    char pattern[] = "/tmp/wrenmail-bench-XXXXXX";
    // Every benchmark depends on this folder, so failing to make it ends the program.
    if (mkdtemp(pattern) == nullptr) std::abort();
    dir_ = pattern;
    // A fixed seed gives the same bytes on every run, so results compare across runs.
    std::mt19937 gen(42);
    raw_.resize(kContentBytes);
    // Keeping the low eight bits of each draw spreads the content over all byte values.
    for (auto& b : raw_) b = static_cast<char>(gen() & 0xff);
    Write(RawPath(), raw_);
    // The raw file must be written first, because EncodeAll reads it. The decode benchmarks then
    // read exactly the text this encoder produces.
    base64_ = EncodeAll();
    qp_lines_ = MakeQpLines();
  }
  // Removes both files before the folder, because rmdir fails on a folder that is not empty.
  ~Samples() {
    std::remove(RawPath().c_str());
    std::remove(OutPath().c_str());
    rmdir(dir_.c_str());
  }

  std::string RawPath() const { return dir_ + "/raw"; }
  std::string OutPath() const { return dir_ + "/out"; }
  const std::string& base64() const { return base64_; }
  const std::vector<std::string>& qp_lines() const { return qp_lines_; }
  std::size_t qp_bytes() const { return qp_bytes_; }

 private:
  static void Write(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  std::string EncodeAll() const {
    Base64Codec codec;
    if (codec.Open(RawPath().c_str(), 'r', 1) != 0) std::abort();
    std::string text;
    char buffer[512];
    // Pulls 512 bytes at a time until ReadEncoded returns 0 or less, appending only what each pull
    // produced.
    for (int n; (n = codec.ReadEncoded(buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    codec.Close();
    return text;
  }

  // Mostly text with some escapes and soft breaks, as mail bodies look.
  std::vector<std::string> MakeQpLines() {
    std::vector<std::string> lines;
    const std::string words = "The quick brown fox jumps over the lazy dog caf=C3=A9 =3D ";
    while (qp_bytes_ < kContentBytes) {
      std::string line = words + words.substr(0, 10) + (lines.size() % 3 == 0 ? "=\r\n" : "\r\n");
      qp_bytes_ += line.size();
      lines.push_back(std::move(line));
    }
    return lines;
  }

  std::string dir_;
  std::string raw_;
  std::string base64_;
  std::vector<std::string> qp_lines_;
  std::size_t qp_bytes_ = 0;
};

// A function-local static: the folder and samples are made on the first benchmark that asks, and
// removed at program exit.
Samples& TheSamples() {
  static Samples samples;
  return samples;
}

void Base64EncodeFile(benchmark::State& state) {
  Samples& s = TheSamples();
  const int pull = static_cast<int>(state.range(0));
  std::vector<char> buffer(static_cast<std::size_t>(pull));
  for (auto _ : state) {
    Base64Codec codec;
    // A fresh codec each iteration, so opening and closing the file count in the time.
    codec.Open(s.RawPath().c_str(), 'r', 1);
    std::size_t total = 0;
    for (int n; (n = codec.ReadEncoded(buffer.data(), pull)) > 0;) total += static_cast<std::size_t>(n);
    codec.Close();
    benchmark::DoNotOptimize(total);
  }
  // Throughput counts the raw input bytes, not the larger encoded output.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kContentBytes));
}
BENCHMARK(Base64EncodeFile)->Arg(512)->Arg(76)->Unit(benchmark::kMillisecond);

void Base64DecodeToFile(benchmark::State& state) {
  Samples& s = TheSamples();
  const std::string& text = s.base64();
  const std::size_t chunk = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    Base64Codec codec;
    codec.Open(s.OutPath().c_str(), 'W', 0);
    for (std::size_t at = 0; at < text.size(); at += chunk) {
      // The last chunk takes only what is left; for example, 1000 bytes in 512-byte chunks go as
      // 512 and then 488.
      const std::size_t n = text.size() - at < chunk ? text.size() - at : chunk;
      codec.WriteDecoded(text.data() + at, static_cast<int>(n));
    }
    codec.Close();
  }
  // Here throughput counts encoded text bytes fed in.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(Base64DecodeToFile)->Arg(512)->Unit(benchmark::kMillisecond);

void Base64DecodeLinesToMemory(benchmark::State& state) {
  const std::string& text = TheSamples().base64();
  // Room for the whole decoded content plus slack, since placed grows with each line's result.
  std::vector<char> out(kContentBytes + 64);
  for (auto _ : state) {
    std::size_t placed = 0;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find("\r\n", at);
      if (end == std::string::npos) end = text.size();
      const int n = Base64Codec::DecodeText(std::string_view(text).substr(at, end - at), out.data() + placed, 57);
      if (n > 0) placed += static_cast<std::size_t>(n);
      // Adding 2 steps over the CR LF. On a final line without one, end is text.size(), so at
      // moves past the end and the loop stops.
      at = end + 2;
    }
    benchmark::DoNotOptimize(placed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(Base64DecodeLinesToMemory)->Unit(benchmark::kMillisecond);

void QpDecodeToFile(benchmark::State& state) {
  Samples& s = TheSamples();
  for (auto _ : state) {
    QpCodec codec;
    codec.Open(s.OutPath().c_str(), 'W', 0);
    // Each line goes in whole, its CR LF or soft break included.
    for (const auto& line : s.qp_lines()) codec.WriteDecodedLine(line);
    codec.Close();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(s.qp_bytes()));
}
BENCHMARK(QpDecodeToFile)->Unit(benchmark::kMillisecond);

void QpDecodeLinesToMemory(benchmark::State& state) {
  Samples& s = TheSamples();
  // Each sample line is at most 71 characters, well within this buffer.
  char out[1024];
  for (auto _ : state) {
    std::size_t total = 0;
    for (const auto& line : s.qp_lines()) {
      // Only positive results add to the total.
      const int n = QpCodec::DecodeLine(line, out, sizeof out);
      if (n > 0) total += static_cast<std::size_t>(n);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(s.qp_bytes()));
}
BENCHMARK(QpDecodeLinesToMemory)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
