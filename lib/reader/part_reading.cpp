// ReadAttached: the opened part's content, decoded, into the caller's
// buffer. Decoding goes a piece at a time (a raw chunk of base64 text, a
// quoted-printable line or a piece of an overlong one) into a holding
// buffer that any buffer size, down to one byte, empties over as many calls
// as it takes: 0 only ever means the end of the part. SaveAttached decodes
// the same pieces with the same decoders, so both give the same bytes.
#include <algorithm>
#include <cstdio>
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
  while (cut > 0 && (IsHeaderSpace(text[cut - 1]) || text[cut - 1] == '=' || (cut >= 2 && text[cut - 2] == '='))) {
    --cut;
  }
  return cut > 0 ? cut : text.size();
}

bool AllWhite(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return IsHeaderSpace(c); });
}

// Behind a piece of white space whose line goes on: a soft line break
// (RFC 2045 section 6.7 rule 5), so the decoder keeps the white space in
// front of it as data.
constexpr char kLineGoesOn[] = "=\r\n";

}  // namespace

bool CMailReader::NextQpPiece(std::string* piece) {
  bool too_long = false;
  // With its line end: that is where a soft line break shows.
  std::string line = ReadWindowLine(true, kScanHoldLimit, &too_long);
  if (!line.empty()) {
    if (!m_rawAtLineStart) {
      // The rest of a line decoded in pieces: a dot at its start is data,
      // not a stuffing dot, and a lone blank before its line end is the
      // line's trailing white space although it is the rest's first
      // character.
      if (m_lastDotRemoved) line.insert(0, 1, '.');
      if (line == " \r\n" || line == " \n") line.erase(0, 1);
    }
    *piece = std::move(line);
    m_rawAtLineStart = true;
    return true;
  }
  if (!too_long) return false;
  if (AllWhite(m_lineBuf)) return NextQpWhitePiece(piece);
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

CMailReader::WhiteRunEnd CMailReader::FindWhiteRunEnd() {
  const int64_t start = ftello(m_file);
  const int32_t readpos = m_readpos;
  char before = m_lineBuf.size() >= 2 ? m_lineBuf[m_lineBuf.size() - 2] : ' ';
  char last = m_lineBuf.empty() ? ' ' : m_lineBuf.back();
  WhiteRunEnd end{-1, false};
  int64_t at = start;
  char chunk[4096];
  while (end.at < 0) {
    const int got = ReadFile(chunk, static_cast<int>(sizeof chunk));
    if (got <= 0) {
      end = {at, false};  // the part ends with the run: trailing white space
      break;
    }
    for (int i = 0; i < got; ++i, ++at) {
      const char c = chunk[i];
      if (c == '\n') {
        // As for a whole line: trailing white space goes only when a blank
        // stands right before the line end.
        const bool crlf = last == '\r';
        end = {crlf ? at - 1 : at, (crlf ? before : last) != ' '};
        break;
      }
      if (!IsHeaderSpace(c)) {
        end = {at, true};
        break;
      }
      before = last;
      last = c;
    }
  }
  SeekFile(start, SEEK_SET);
  m_readpos = readpos;
  return end;
}

bool CMailReader::NextQpWhitePiece(std::string* piece) {
  // Whether a run of white space is data is known only where the run ends,
  // which may lie far beyond what the line buffer holds. The run is read
  // ahead once; what it found holds for the rest of the run, so a long run
  // costs two readings, not one per piece.
  const int64_t buffer_end = ftello(m_file);
  const int64_t buffer_start = buffer_end - static_cast<int64_t>(m_lineBuf.size());
  const int64_t window_end = buffer_end + (m_readend - m_readpos);
  const bool known_data =
      m_qpWhiteDataFrom <= buffer_start && buffer_end <= m_qpWhiteDataTo && m_qpWhiteDataTo < window_end;
  if (!known_data) {
    const WhiteRunEnd end = FindWhiteRunEnd();
    if (!end.data) {
      // Trailing white space: passed over up to the line end, which comes
      // next as a piece of its own.
      if (end.at <= buffer_end) {
        ConsumeLine(static_cast<int32_t>(end.at - buffer_start));
      } else {
        EmptyLineBuffer();
        cur_pos += static_cast<int32_t>(end.at - buffer_end);
        SeekFile(end.at, SEEK_SET);
        m_readpos += static_cast<int32_t>(end.at - buffer_end);
      }
      piece->clear();
      m_rawAtLineStart = false;
      return true;
    }
    m_qpWhiteDataFrom = buffer_start;
    m_qpWhiteDataTo = end.at;
  }
  piece->assign(m_lineBuf);
  piece->append(kLineGoesOn);
  EmptyLineBuffer();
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
