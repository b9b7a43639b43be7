#include "smtp/multipart_boundary.h"

#include "smtp/random_bytes.h"

namespace wrenmail {

std::string BoundaryFromBytes(const unsigned char* bytes, std::size_t size) {
  // 32 symbols divide 256: every symbol is equally likely.
  static constexpr char kSymbols[] = "0123456789abcdefghijklmnopqrstuv";
  std::string boundary(kBoundaryPrefix);
  boundary.reserve(kBoundaryPrefix.size() + size);
  for (std::size_t i = 0; i < size; ++i) boundary += kSymbols[bytes[i] & 0x1F];
  return boundary;
}

std::string NewBoundary(int* error) {
  unsigned char bytes[kBoundaryRandomChars];
  if (!FillRandom(bytes, sizeof bytes, error)) return {};
  return BoundaryFromBytes(bytes, sizeof bytes);
}

void BoundaryWatch::Feed(std::string_view piece) {
  if (m_seen || m_boundary.empty() || piece.empty()) return;
  // Only the tail and the first boundary-length characters of the piece
  // can hold a match that spans the two; the rest is searched in place.
  const std::size_t keep = m_boundary.size() - 1;
  std::string joint = m_tail;
  joint.append(piece.substr(0, keep));
  if (joint.find(m_boundary) != std::string::npos || piece.find(m_boundary) != std::string_view::npos) {
    m_seen = true;
    return;
  }
  if (piece.size() >= keep) {
    m_tail.assign(piece.substr(piece.size() - keep));
  } else {
    m_tail.append(piece);
    if (m_tail.size() > keep) m_tail.erase(0, m_tail.size() - keep);
  }
}

}  // namespace wrenmail
