// The four line readers. Two walk the whole file (the scan), two stay inside
// the read window of one part. All of them know the POP3 conventions the
// stored file keeps (RFC 1939 section 3): a line holding a single "." ends
// the message, and a leading "." of any other line is a stuffing dot.
#include <cstdint>
#include <limits>

#include "frame/trace.h"
#include "reader/line_kinds.h"
#include "reader/mail_reader.h"
#include "reader/reader_limits.h"

namespace wrenmail {
namespace {

constexpr size_t kWholeLine = std::numeric_limits<size_t>::max();
constexpr int kWindowChunk = 512;

}  // namespace

void CMailReader::NoteLineEnd(int32_t line_start, int32_t end_len) {
  m_endBeforeLine = m_lastLineEndAt == line_start ? m_lastEndLen : -1;
  m_lastEndLen = end_len;
  m_lastLineEndAt = cur_pos;
}

void CMailReader::RereadFrom(int32_t line_start) {
  // The line end in front of the line is known again once it is read again,
  // as it was the first time.
  const int32_t end_before = m_endBeforeLine;
  InitializeFileBuffer(line_start);
  prev_pos = cur_pos = line_start;
  m_lastLineEndAt = end_before >= 0 ? line_start : -1;
  m_lastEndLen = end_before >= 0 ? end_before : 0;
  m_lastDotRemoved = false;
}

int32_t CMailReader::EndBefore(int32_t line_start, int32_t fallback) const {
  return m_lastLineEndAt == line_start ? m_lastEndLen : fallback;
}

int CMailReader::ReadWindowChunk() {
  char chunk[kWindowChunk];
  const int got = ReadFile(chunk, kWindowChunk);
  if (got > 0) m_lineBuf.append(chunk, static_cast<size_t>(got));
  return got;
}

std::string CMailReader::NextFileLine(LineSource source, bool keep_end, size_t hold_limit,
                                  bool* too_long) {
  m_lastDotRemoved = false;
  if (too_long != nullptr) *too_long = false;
  if (m_file == nullptr) return std::string();
  const bool file_text = source == LineSource::kFile && !keep_end;

  std::string line;
  std::string head;     // beginning of an overlong file line being passed over
  int64_t skipped = 0;  // bytes of that line dropped from the buffer
  int got = 1;
  while (line.empty() && got > 0) {
    const size_t lf = m_lineBuf.find('\n');
    if (lf != std::string::npos) {
      // A line ends at its first LF; a CR right before it belongs to the end.
      const bool crlf = lf > 0 && m_lineBuf[lf - 1] == '\r';
      const size_t text_len = crlf ? lf - 1 : lf;
      const int32_t end_len = crlf ? 2 : 1;
      m_lineEnd = (source == LineSource::kWindow && keep_end) ? 0 : end_len;
      const int32_t line_start = cur_pos;
      if (skipped > 0) {
        line = keep_end ? head + m_lineBuf.substr(text_len, lf + 1 - text_len) : head;
        ConsumeLine(static_cast<int32_t>(lf + 1));
        cur_pos += static_cast<int32_t>(skipped);
        NoteLineEnd(line_start, end_len);
        break;
      }
      if (file_text && text_len == 1 && m_lineBuf[0] == '.') {
        // The terminating dot line stays unread; the positions go back over
        // the line end in front of it, which belongs to no body. That end is
        // the previous line's own, CR LF or LF, whatever the dot line ends in.
        ConsumeLine(-EndBefore(line_start, end_len));
        NoteDataEnd(cur_pos);
        line = ".";
        break;
      }
      line = keep_end ? m_lineBuf.substr(0, lf + 1) : m_lineBuf.substr(0, text_len);
      ConsumeLine(static_cast<int32_t>(lf + 1));
      NoteLineEnd(line_start, end_len);
      if (source == LineSource::kFile && text_len == 1 && line[0] == '.') {
        NoteDataEnd(line_start - (m_endBeforeLine >= 0 ? m_endBeforeLine : end_len));
      }
      continue;
    }
    if (m_lineBuf.size() > hold_limit) {
      if (source == LineSource::kWindow) {
        if (too_long != nullptr) *too_long = true;
        return std::string();
      }
      if (skipped == 0) {
        WriteTrace("CPop3::ReadNextLine: line longer than %ld bytes, the rest of it is passed over\n",
                   static_cast<long>(hold_limit));
        head = m_lineBuf.substr(0, hold_limit);
      }
      // Keep the last byte: it may be the CR of the line's CR LF.
      const size_t drop = m_lineBuf.size() - 1;
      m_lineBuf.erase(0, drop);
      skipped += static_cast<int64_t>(drop);
    }
    got = source == LineSource::kFile ? FillBuffer() : ReadWindowChunk();
    if (got > 0) continue;
    const int32_t line_start = cur_pos;
    if (skipped > 0) {
      line = head;
      m_lineEnd = 0;
      EmptyLineBuffer();
      cur_pos += static_cast<int32_t>(skipped);
      NoteLineEnd(line_start, 0);
    } else if (!m_lineBuf.empty()) {
      if (source == LineSource::kFile && m_lineBuf == ".") {
        ConsumeLine(-EndBefore(line_start, m_lineEnd));
        NoteDataEnd(cur_pos);
        line = ".";
      } else {
        line = m_lineBuf;
        m_lineEnd = 0;  // the data ended without a line end: nothing to put back
        EmptyLineBuffer();
        NoteLineEnd(line_start, 0);
      }
    }
  }

  if (file_text) {
    if (line == ".") {
      line.clear();
      SetToEndOfFile();
    } else if (!line.empty() && line[0] == '.') {
      line.erase(0, 1);
      m_lastDotRemoved = true;
    }
  } else if (!line.empty() && line[0] == '.' && !IsDotLine(line)) {
    line.erase(0, 1);
    m_lastDotRemoved = true;
  }
  return line;
}

bool CMailReader::AtDotLine(const std::string& line) const {
  return !m_lastDotRemoved && IsDotLineOrFinalDot(line);
}

void CMailReader::NoteDataEnd(int32_t end) {
  if (end >= 0 && end < m_dataEnd) m_dataEnd = end;
}

std::string CMailReader::ReadNextLine() {
  WriteTrace("CSmtp::ReadNextLine. Prev=%d, Curr=%d\n", prev_pos, cur_pos);
  return NextFileLine(LineSource::kFile, true, kWholeLine, nullptr);
}

std::string CMailReader::ReadNextTextLine() {
  WriteTrace("CSmtp::ReadNextTextLine. Prev=%d, Curr=%d\n", prev_pos, cur_pos);
  return NextFileLine(LineSource::kFile, false, kWholeLine, nullptr);
}

std::string CMailReader::ReadNextTextLineBounded() {
  WriteTrace("CSmtp::ReadNextTextLine. Prev=%d, Curr=%d\n", prev_pos, cur_pos);
  return NextFileLine(LineSource::kFile, false, kScanHoldLimit, nullptr);
}

std::string CMailReader::ReadNextLineBounded() {
  WriteTrace("CSmtp::ReadNextLine. Prev=%d, Curr=%d\n", prev_pos, cur_pos);
  return NextFileLine(LineSource::kFile, true, kScanHoldLimit, nullptr);
}

std::string CMailReader::ReadLine() {
  WriteTrace("CSmtp::ReadLine. Prev=%d, Curr=%d\n", prev_pos, cur_pos);
  return NextFileLine(LineSource::kWindow, true, kWholeLine, nullptr);
}

std::string CMailReader::ReadTextLine() {
  WriteTrace("CSmtp::ReadTextLine. Prev=%d, Curr=%d\n", prev_pos, cur_pos);
  return NextFileLine(LineSource::kWindow, false, kWholeLine, nullptr);
}

std::string CMailReader::ReadWindowLine(bool keep_end, size_t hold_limit, bool* too_long) {
  WriteTrace(keep_end ? "CSmtp::ReadLine. Prev=%d, Curr=%d\n" : "CSmtp::ReadTextLine. Prev=%d, Curr=%d\n",
             prev_pos, cur_pos);
  return NextFileLine(LineSource::kWindow, keep_end, hold_limit, too_long);
}

void CMailReader::UnreadLine(const std::string& line) {
  std::string back = m_lastDotRemoved ? "." + line : line;
  if (m_lineEnd == 2) {
    back += "\r\n";
  } else if (m_lineEnd == 1) {
    back += "\n";
  }
  m_lineBuf.insert(0, back);
  ConsumeLine(-static_cast<int32_t>(back.size()));
  m_lastDotRemoved = false;
}

}  // namespace wrenmail
