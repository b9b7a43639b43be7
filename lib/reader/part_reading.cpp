// ReadAttached: the opened part's content, decoded, into the caller's
// buffer. Decoding goes a piece at a time (a raw chunk of base64 text, a
// quoted-printable line or a piece of an overlong one) into a holding
// buffer that any buffer size, down to one byte, empties over as many calls
// as it takes: 0 only ever means the end of the part. SaveAttached decodes
// the same pieces with the same decoders, so both give the same bytes.
#include <algorithm>
#include <cstring>

#include "codec/base64_codec.h"
#include "codec/qp_codec.h"
#include "frame/trace.h"
#include "reader/header_text.h"
#include "reader/mail_reader.h"
#include "reader/reader_limits.h"

namespace wrenmail {
namespace {

// Cuts an overlong quoted-printable line so that the piece can be decoded on
// its own: it must not end in white space (trimmed as trailing) nor inside an
// "=XX" escape.
size_t QpPieceLength(const std::string& text) {
  size_t cut = text.size() > 1 ? text.size() - 1 : text.size();
  // The next piece must not begin with "." either, or it would pass for a
  // stuffing dot.
  while (cut > 0 && (IsHeaderSpace(text[cut - 1]) || text[cut - 1] == '=' ||
                     (cut >= 2 && text[cut - 2] == '=') || text[cut] == '.')) {
    --cut;
  }
  return cut > 0 ? cut : text.size();
}

}  // namespace

bool CMailReader::NextQpPiece(std::string* piece) {
  bool too_long = false;
  // With its line end: that is where a soft line break shows.
  std::string line = ReadWindowLine(true, kScanHoldLimit, &too_long);
  if (!line.empty()) {
    *piece = std::move(line);
    m_rawAtLineStart = true;
    return true;
  }
  if (!too_long) return false;
  // Lines are at most 76 characters (RFC 2045 section 6.7); a longer one is
  // decoded in pieces rather than held whole, and the white space the
  // decoder trims stays with the next piece, so a long run of it costs
  // nothing but reading.
  const size_t piece_len = QpPieceLength(m_lineBuf);
  std::string_view text(m_lineBuf.data(), piece_len);
  if (m_rawAtLineStart && !text.empty() && text.front() == '.') text.remove_prefix(1);
  piece->assign(text);
  ConsumeLine(static_cast<int32_t>(piece_len));
  m_rawAtLineStart = false;
  return true;
}

bool CMailReader::NextBase64Chunk(std::string* chunk) {
  // Base64 text is decoded in raw chunks regardless of line borders: the
  // decoder skips line ends and white space wherever they stand, so a line
  // of any length, mostly blanks or not, is never held whole.
  if (!m_lineBuf.empty()) {
    chunk->assign(m_lineBuf);
    EmptyLineBuffer();
    return true;
  }
  chunk->resize(kPartReadChunk);
  const int got = ReadFile(chunk->data(), kPartReadChunk);
  chunk->resize(got > 0 ? static_cast<size_t>(got) : 0);
  return got > 0;
}

bool CMailReader::RefillDecoded() {
  m_decoded.clear();
  m_decodedAt = 0;
  std::string piece;
  while (m_decoded.empty()) {
    switch (m_curPart->Encoding()) {
      case BodyEncoding::kBase64: {
        if (!NextBase64Chunk(&piece)) {
          // The text is over: a last group without its padding still counts.
          m_decoded.resize(2);
          m_decoded.resize(static_cast<size_t>(m_base64.Finish(m_decoded.data())));
          if (m_decoded.empty()) return false;
          break;
        }
        const size_t room = (piece.size() / 4 + 2) * 3;
        m_decoded.resize(room);
        const int n = m_base64.Decode(piece, m_decoded.data(), static_cast<int>(room));
        m_decoded.resize(n > 0 ? static_cast<size_t>(n) : 0);
        break;
      }
      case BodyEncoding::kQuotedPrintable: {
        if (!NextQpPiece(&piece)) return false;
        // A piece never decodes to more bytes than it holds.
        m_decoded.resize(piece.size());
        const int n = QpCodec::DecodeLine(piece, m_decoded.data(), static_cast<int>(piece.size()));
        m_decoded.resize(n > 0 ? static_cast<size_t>(n) : 0);
        break;
      }
      case BodyEncoding::kNone:
        return false;
    }
  }
  return true;
}

int CMailReader::ReadAttached(char* buffer, int size) {
  WriteTrace("CPop3::Read Attached\n");
  int result = -1;
  if (m_curPart != nullptr && buffer != nullptr) {
    if (m_curPart->Encoding() == BodyEncoding::kNone) {
      result = ReadUnstuffed(buffer, size);
    } else {
      result = 0;
      while (result < size) {
        if (m_decodedAt >= m_decoded.size() && !RefillDecoded()) break;
        const size_t n = std::min(static_cast<size_t>(size - result), m_decoded.size() - m_decodedAt);
        std::memcpy(buffer + result, m_decoded.data() + m_decodedAt, n);
        m_decodedAt += n;
        result += static_cast<int>(n);
      }
    }
  }
  WriteTrace("CPop3::Read Attached, bytes = %ld\n", static_cast<long>(result));
  return result;
}

int CMailReader::ReadUnstuffed(char* buffer, int size) {
  // The stored lines keep the server's stuffing dots (RFC 1939 section 3);
  // the content is the lines without them.
  for (;;) {
    const int got = ReadFile(buffer, size);
    if (got <= 0) return got;
    int placed = 0;
    for (int i = 0; i < got; ++i) {
      const char c = buffer[i];
      if (m_rawAtLineStart && c == '.') {
        m_rawAtLineStart = false;
        continue;
      }
      buffer[placed++] = c;
      m_rawAtLineStart = c == '\n';
    }
    if (placed > 0) return placed;
  }
}

}  // namespace wrenmail
