// The codecs' file paths as whole processes, for timing against coreutils
// base64 on the same file (the codec cases of scripts/bench):
//   codec_file_run encode FILE        base64 lines of FILE to stdout
//   codec_file_run decode FILE OUT    base64 text in FILE decoded into OUT
// Encoding pulls 64 KiB at a time from ReadEncoded; decoding hands
// WriteDecoded 64 KiB chunks of the text, as a reader of a large part would.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "codec/base64_codec.h"

namespace {

constexpr int kChunk = 64 * 1024;

bool WriteOut(const char* bytes, int n) {
  while (n > 0) {
    const ssize_t done = ::write(1, bytes, static_cast<std::size_t>(n));
    if (done <= 0) return false;
    bytes += done;
    n -= static_cast<int>(done);
  }
  return true;
}

int Encode(const char* path) {
  wrenmail::Base64Codec codec;
  if (codec.Open(path, 'r', 1) != 0) return 1;
  const std::unique_ptr<char[]> buffer(new char[kChunk]);
  for (int n; (n = codec.ReadEncoded(buffer.get(), kChunk)) > 0;) {
    if (!WriteOut(buffer.get(), n)) return 1;
  }
  return codec.Close() == 0 ? 0 : 1;
}

int Decode(const char* path, const char* out) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  wrenmail::Base64Codec codec;
  if (codec.Open(out, 'W', 0) != 0) return 1;
  const std::unique_ptr<char[]> buffer(new char[kChunk]);
  for (ssize_t n; (n = ::read(fd, buffer.get(), kChunk)) > 0;) codec.WriteDecoded(buffer.get(), static_cast<int>(n));
  ::close(fd);
  return codec.Close() == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "encode") == 0) return Encode(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "decode") == 0) return Decode(argv[2], argv[3]);
  std::fprintf(stderr, "usage: codec_file_run encode FILE | decode FILE OUT\n");
  return 2;
}
