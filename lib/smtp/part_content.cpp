#include "smtp/part_content.h"

#include <unistd.h>

#include <cerrno>

#include "codec/base64_codec.h"

namespace wrenmail {
namespace {

// Whole lines only, so every block but the last encodes to whole lines; about
// 57 KiB in, 78 KiB of text out.
constexpr std::size_t kRawBlock = static_cast<std::size_t>(Base64Codec::kLineBytes) * 1024;

}  // namespace

std::string PartHead(const AttachedFile& record, const std::string& boundary) {
  std::string head = "--" + boundary + "\r\n";
  head.append(record.typeLine).append(record.encodingLines).append("\r\n");
  return head;
}

long long PartLength(const AttachedFile& record, const std::string& boundary) {
  return static_cast<long long>(PartHead(record, boundary).size()) + Base64Codec::EncodedSize(record.content.size());
}

PartEncoder::PartEncoder(int fd)
    : m_fd(fd),
      m_raw(new unsigned char[kRawBlock]),
      m_text(new char[static_cast<std::size_t>(Base64Codec::EncodedSize(kRawBlock))]) {}

std::string_view PartEncoder::Next() {
  std::size_t got = 0;
  // A short read before the end (a signal, a file still being written) is
  // topped up: a block that is not whole lines would put a short line in
  // the middle of the part.
  while (!m_ended && got < kRawBlock) {
    const ssize_t more = ::read(m_fd, m_raw.get() + got, kRawBlock - got);
    if (more > 0) {
      got += static_cast<std::size_t>(more);
    } else if (more < 0 && errno == EINTR) {
      continue;
    } else {
      if (more < 0) m_error = errno != 0 ? errno : EIO;
      m_ended = true;
    }
  }
  if (m_error != 0) return {};
  return {m_text.get(), Base64Codec::EncodeLines(m_raw.get(), got, m_text.get())};
}

}  // namespace wrenmail
