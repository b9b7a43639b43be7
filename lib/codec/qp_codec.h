// Quoted-printable (RFC 2045 section 6.7) decoding, one line at a time, into
// a file or into a caller's buffer. There is no encoder: nothing the library
// sends is quoted-printable. Lines are given with their line end (CR LF or a
// bare LF) because that is where soft line breaks are seen. Output to the
// file goes through a fixed buffer; no call allocates.
#pragma once

#include <string_view>

#include "codec/codec_file.h"

namespace wrenmail {

// A line after TrimSoftBreak: the text to decode, then the hard line end that
// survives ("\r\n", "\n" or empty). Both views point into the caller's line or
// into static storage, so trimming never copies.
struct QpTrimmedLine {
  std::string_view text;
  std::string_view line_end;

  std::size_t size() const { return text.size() + line_end.size(); }
  bool empty() const { return size() == 0; }
  char operator[](std::size_t i) const {
    return i < text.size() ? text[i] : line_end[i - text.size()];
  }
};

class QpCodec {
 public:
  QpCodec() = default;
  ~QpCodec() = default;  // closes a file left open; unwritten output is lost
  QpCodec(const QpCodec&) = delete;
  QpCodec& operator=(const QpCodec&) = delete;

  // Opens path in binary mode: 'W' create or truncate for writing, 'w' write
  // into an existing file from its start, any other char read. encode must
  // be 0 (there is no encoder). Returns 0, or -1 without setting a message.
  int Open(const char* path, char mode, int encode);

  // Decodes one line into the file. Returns the bytes produced from it; 0
  // for a line that trims to nothing or when the codec is not open for
  // writing. Bytes are written in blocks; the rest waits for the next line
  // or for Close. A hard line end is written as it came (CR LF or LF).
  int WriteDecodedLine(std::string_view line);

  // Decodes one line into dest, which holds capacity bytes (no NUL added).
  // Returns the bytes placed; -1 for a line that trims to nothing, or when
  // capacity ran out before the line was consumed (the bytes placed so far
  // stay in dest). A line that is only a soft line break gives 0.
  static int DecodeLine(std::string_view line, char* dest, int capacity);

  // Writes what is buffered and closes. Returns 0; -1 when the codec was
  // never opened, or when writing or closing the file failed.
  int Close();

  // Removes a soft line break and trailing white space:
  // - "=" CR LF or "=" LF after the first character: the line ends before
  //   that "=", with no line end;
  // - else a blank right before the line end (CR LF or a bare LF), after
  //   the first character: trailing white space goes, the line end stays;
  // - else a line with a line end stays as it is;
  // - else (a last line without an end) trailing white space goes.
  // Decoding then turns "=" and two hexadecimal digits (either case) into
  // their byte; any other "=" stays data with what follows it, except an
  // "=" that ends the text, which is dropped.
  static QpTrimmedLine TrimSoftBreak(std::string_view line);

  // Two characters as a hexadecimal byte; upper and lower case digits, and
  // any other character counts as 0 (the decoders call it only for digits).
  static unsigned char HexPair(char high, char low);

 private:
  char m_mode = 0;  // 'r', 'w', or 0 before Open
  int m_encode = 0;
  CodecFile m_file;  // with the decoded bytes not yet written
};

}  // namespace wrenmail
