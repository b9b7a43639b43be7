// ReadAttached: the opened part's content, decoded a whole line at a time
// into the caller's buffer. A line that does not fit waits in the line
// buffer for the next call; base64 lines are one stream, so the characters
// of a group cut by a line end wait in the decoder for the next line.
#include "codec/base64_codec.h"
#include "codec/qp_codec.h"
#include "frame/trace.h"
#include "reader/mail_reader.h"

namespace wrenmail {
namespace {

// A line longer than this cannot decode into room bytes, so the reader stops
// holding more of it: memory follows the caller's buffer, not the mail.
size_t Base64LineLimit(int room) { return 2 * static_cast<size_t>(room) + 4096; }
size_t QpLineLimit(int room) { return 3 * static_cast<size_t>(room) + 4096; }

void TraceLineTooLong(size_t limit) {
  WriteTrace("CPop3::Read Attached: line longer than %ld bytes, more than the buffer holds decoded\n",
             static_cast<long>(limit));
}

}  // namespace

int CMailReader::ReadAttached(char* buffer, int size) {
  WriteTrace("CPop3::Read Attached\n");
  int result = -1;
  if (m_curPart != nullptr && buffer != nullptr) {
    switch (m_curPart->Encoding()) {
      case BodyEncoding::kBase64:
        result = ReadDecodedBase64(buffer, size);
        break;
      case BodyEncoding::kQuotedPrintable:
        result = ReadDecodedQp(buffer, size);
        break;
      case BodyEncoding::kNone:
        result = ReadUnstuffed(buffer, size);
        break;
    }
  }
  WriteTrace("CPop3::Read Attached, bytes = %ld\n", static_cast<long>(result));
  return result;
}

int CMailReader::ReadDecodedBase64(char* buffer, int size) {
  int total = 0;
  int room = size;
  while (room >= 1) {
    bool too_long = false;
    const std::string line = ReadWindowLine(false, Base64LineLimit(room), &too_long);
    if (too_long) TraceLineTooLong(Base64LineLimit(room));
    if (line.empty()) break;  // end of the part, or a line too long to fit
    const int n = m_base64.Decode(line, buffer + total, room);
    if (n < 0) {
      UnreadLine(line);  // does not fit: first in line for the next call
      break;
    }
    // A line that decodes to nothing (padding only, or too short to end a
    // group) is consumed, so that 0 keeps meaning the end of the part.
    total += n;
    room -= n;
  }
  return total;
}

int CMailReader::ReadDecodedQp(char* buffer, int size) {
  int total = 0;
  int room = size;
  while (room >= 1) {
    bool too_long = false;
    // With its line end: that is where a soft line break shows.
    const std::string line = ReadWindowLine(true, QpLineLimit(room), &too_long);
    if (too_long) TraceLineTooLong(QpLineLimit(room));
    if (line.empty()) break;
    const int n = QpCodec::DecodeLine(line, buffer + total, room);
    if (n < 0) {
      // -1 also stands for a line that trims to nothing (a lone blank line
      // end, trailing white space): consume it and go on.
      if (QpCodec::TrimSoftBreak(line).empty()) continue;
      UnreadLine(line);
      break;
    }
    total += n;  // 0 for a line that is only a soft line break
    room -= n;
  }
  return total;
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
