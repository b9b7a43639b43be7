// Fuzzes the base64 and quoted-printable decoders: WriteDecoded into a file
// over two different chunkings (the file must not depend on where the chunks
// were cut), DecodeText into a buffer of exactly its capacity, and
// WriteDecodedLine and DecodeLine line by line (the file must hold exactly
// what the in-memory decoder gives for the same lines).
//
// Input: byte 0 picks the capacity given to the in-memory decoders, byte 1
// the chunk length for WriteDecoded; the rest is the encoded text.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codec/base64_codec.h"
#include "codec/qp_codec.h"

namespace {

using wrenmail::Base64Codec;
using wrenmail::QpCodec;

std::string g_dir;

[[noreturn]] void Fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz_decoders: %s: [%.*s]\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
    std::fclose(file);
  }
  return bytes;
}

// Each chunk is a heap copy of exactly its length, so a decoder that reads
// past the length it was given is caught.
std::string DecodeInChunks(const std::string& text, size_t chunk_length, const std::string& path) {
  Base64Codec codec;
  if (codec.Open(path.c_str(), 'W', 0) != 0) Fail("cannot open the output file", path);
  for (size_t at = 0; at < text.size(); at += chunk_length) {
    const size_t n = std::min(chunk_length, text.size() - at);
    std::unique_ptr<char[]> chunk(new char[n]);
    std::memcpy(chunk.get(), text.data() + at, n);
    if (codec.WriteDecoded(chunk.get(), static_cast<int>(n)) != static_cast<int>(n)) {
      Fail("WriteDecoded did not take the whole chunk", text);
    }
  }
  if (codec.Close() != 0) Fail("Close failed", path);
  return ReadFile(path);
}

bool OnlyAlphabet(std::string_view text) {
  for (const char c : text) {
    if (Base64Codec::AlphabetValue(static_cast<unsigned char>(c)) < 0) return false;
  }
  return true;
}

void FuzzBase64(const std::string& text, int capacity, size_t chunk_length) {
  const std::string whole = DecodeInChunks(text, Base64Codec::kPendingRoom, g_dir + "/b64_whole");
  const std::string pieces = DecodeInChunks(text, chunk_length, g_dir + "/b64_pieces");
  if (whole != pieces) Fail("the decoded file depends on the chunking", text);

  std::unique_ptr<char[]> dest(new char[static_cast<size_t>(capacity)]);
  const int placed = Base64Codec::DecodeText(text, dest.get(), capacity);
  if (placed > capacity) Fail("DecodeText placed more than its capacity", text);

  // The text line by line through the stream decoder, as ReadAttached reads
  // a part, gives what the file gets, whatever the line lengths, padding or
  // characters outside the alphabet. A line refused for want of room changes
  // nothing and goes in again with room enough.
  wrenmail::Base64Stream stream;
  std::string streamed;
  std::vector<char> room(text.size() + 4);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string_view line(text.data() + start, end - start);
    start = end;
    const int small = stream.Decode(line, dest.get(), capacity);
    if (small > capacity) Fail("Decode placed more than its capacity", line);
    if (small >= 0) {
      streamed.append(dest.get(), static_cast<size_t>(small));
      continue;
    }
    const int n = stream.Decode(line, room.data(), static_cast<int>(room.size()));
    if (n < 0) Fail("Decode refused a line with room for all of it", line);
    streamed.append(room.data(), static_cast<size_t>(n));
  }
  char tail[2];
  streamed.append(tail, static_cast<size_t>(stream.Finish(tail)));
  if (streamed != whole) Fail("stream and file decoders differ", text);

  // Plain alphabet text has one meaning: both decoders must agree on it,
  // a last group without its padding included.
  if (OnlyAlphabet(text)) {
    const size_t bytes = (text.size() / 4) * 3 + (text.size() % 4 > 1 ? text.size() % 4 - 1 : 0);
    std::vector<char> all(bytes + 1);
    const int n = Base64Codec::DecodeText(text, all.data(), static_cast<int>(all.size()));
    if (n != static_cast<int>(bytes)) Fail("DecodeText count", text);
    if (whole != std::string(all.data(), static_cast<size_t>(n))) Fail("file and memory decoders differ", text);
  }
}

void FuzzQuotedPrintable(const std::string& text, int capacity) {
  const std::string path = g_dir + "/qp";
  QpCodec codec;
  if (codec.Open(path.c_str(), 'W', 0) != 0) Fail("cannot open the output file", path);
  std::string expected;
  std::vector<char> room(text.size() + 4);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    start = end;

    std::unique_ptr<char[]> dest(new char[static_cast<size_t>(capacity)]);
    const int placed = QpCodec::DecodeLine(line, dest.get(), capacity);
    if (placed > capacity) Fail("DecodeLine placed more than its capacity", line);

    const int decoded = QpCodec::DecodeLine(line, room.data(), static_cast<int>(room.size()));
    const int written = codec.WriteDecodedLine(line);
    if (decoded < 0) {
      if (written != 0) Fail("WriteDecodedLine wrote a line DecodeLine finds empty", line);
    } else {
      if (written != decoded) Fail("WriteDecodedLine and DecodeLine differ in count", line);
      expected.append(room.data(), static_cast<size_t>(decoded));
    }
  }
  if (codec.Close() != 0) Fail("Close failed", path);
  if (ReadFile(path) != expected) Fail("file and memory decoders differ", text);
}

void RemoveScratch() {
  if (!g_dir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(g_dir, ignored);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Memory-backed when the machine has it: every input writes three files.
  const std::filesystem::path base =
      std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
  const std::string pattern = (base / "wrenmail-fuzz-decoders.XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  g_dir = name.data();
  std::atexit(RemoveScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 16 * 1024) return 0;
  const int capacity = data[0] % 100;
  const size_t chunk_length = data[1] % 97 + 1;
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  FuzzBase64(text, capacity, chunk_length);
  FuzzQuotedPrintable(text, capacity);
  return 0;
}
