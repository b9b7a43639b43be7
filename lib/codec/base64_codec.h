// Base64 (RFC 2045 section 6.8) as a stream codec over one file: a file read
// out as 76-character CR LF lines for an attachment, base64 text decoded into
// a file while a part is saved, and one line decoded into a caller's buffer.
// All buffers are fixed members, so no call allocates and memory does not grow
// with the size of the content. One object serves one job: construct, Open,
// transfer calls, Close.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "codec/codec_file.h"

namespace wrenmail {

// The characters of one group as they arrive, one at a time, with the rules
// every base64 decoder here shares (RFC 2045 section 6.8):
// - white space is skipped without a word;
// - any other character outside the alphabet is skipped (the RFC says to
//   ignore it; counting it as a zero value would corrupt every byte after
//   it), and so is an "=" that cannot be padding: one at the start of a
//   group, or one followed by more data before its group is full;
// - "=" after two or three characters of a group pads it out: the group
//   gives one or two bytes, and the text may go on with a new group behind
//   it (two encoded texts joined) without a gap.
class Base64Group {
 public:
  // Takes one character; returns the bytes the group gave at out (0 to 3,
  // out must have room for 3).
  int Take(unsigned char c, unsigned char* out);
  bool Empty() const { return m_count == 0 && m_pads == 0; }
  // Characters held, padding included.
  int Held() const { return m_count + m_pads; }
  // Ends the text: a group of two or three characters whose padding was
  // left out gives its one or two bytes at out (room for 2), as if padded;
  // a single character holds no whole byte and is dropped. Returns the
  // bytes given; the group is empty afterwards.
  int Finish(unsigned char* out);
  // Drops a group that never completed.
  void Clear() { m_count = m_pads = 0; }
  // True once a character was skipped as outside the alphabet or as
  // misplaced padding; ClearSkipped starts counting afresh.
  bool Skipped() const { return m_skipped; }
  void ClearSkipped() { m_skipped = false; }

 private:
  unsigned char m_values[4] = {};
  int m_count = 0;
  int m_pads = 0;
  bool m_skipped = false;
};

class Base64Codec {
 public:
  // A chunk length for WriteDecoded as the saving path once used it.
  static constexpr int kPendingRoom = 512;
  // Bytes read from the file per encoded line: 57 bytes give 76 characters.
  static constexpr int kLineBytes = 57;
  // An encoded line of kLineBytes with its CR LF.
  static constexpr int kLineChars = kLineBytes / 3 * 4 + 2;

  Base64Codec() = default;
  ~Base64Codec() = default;  // closes a file left open; unwritten output is lost
  Base64Codec(const Base64Codec&) = delete;
  Base64Codec& operator=(const Base64Codec&) = delete;

  // Opens path in binary mode. mode 'W': create or truncate for writing;
  // 'w': write into an existing file from its start without truncating it;
  // any other char: read. encode is 1 when the file's bytes are to be
  // encoded (read mode), 0 when base64 text is to be decoded into the file.
  // Returns 0, or -1 with "E2307 Error opening file <path>: <cause>" set.
  // A file still open from an earlier job is closed first.
  int Open(const char* path, char mode, int encode);

  // Read mode: places up to size bytes of the file's base64 text into dest
  // (no NUL is added). Concatenated, the results are the whole text: lines of
  // 76 characters (the last one shorter), each ending in CR LF; an empty file
  // gives no text. Returns the bytes placed, 0 at the end of the file, when
  // size <= 0, or when the codec is not open for reading.
  int ReadEncoded(char* dest, int size);

  // Write mode: decodes a chunk of base64 text of the given length (chunks
  // may split the text anywhere, even between CR and LF). Characters are
  // taken as Base64Group takes them; the first one skipped as outside the
  // alphabet is reported once in the trace. Returns length (0 for length
  // <= 0, or when the codec is not open for writing).
  int WriteDecoded(const char* chunk, int length);

  // Decodes one line of base64 text into dest, which holds capacity bytes.
  // Characters are taken as Base64Group takes them, and the text ends as
  // Base64Group::Finish ends it. Returns the number of bytes decoded (0 for
  // an empty text), or -1 without writing anything when the bytes that n
  // characters other than white space can give ((n / 4) * 3, and 1 or 2
  // for the 2 or 3 left over) exceed capacity. Needs no open file.
  static int DecodeText(std::string_view text, char* dest, int capacity);

  // Ends the job. Write mode: ends the text as Base64Group::Finish does
  // (a last group without its padding still gives its bytes) and writes all
  // output. Returns 0; -1 when the codec was never opened, or when reading,
  // writing or closing the file failed (so a full disk or a failing read is
  // not taken for success).
  int Close();

  // Four characters to three bytes, always storing all three in out.
  // "=" counts as padding wherever it stands; a character outside the
  // alphabet adds a zero value. Returns 3 minus the padding, never below 0.
  // The stream decoders do not use it: they skip such characters.
  static int DecodeGroup(const char* group, unsigned char* out);

  // One to three bytes to four characters, padded with "=" for a tail of
  // one or two bytes. Returns 4 (0 for n outside 1..3).
  static int EncodeGroup(const unsigned char* bytes, int n, char* out);

  // bytes as one unwrapped base64 text (RFC 4648), for short values that
  // travel inside a line: SASL responses, encoded words.
  static std::string EncodeText(std::string_view bytes);

  // n bytes as the lines ReadEncoded gives: one line per kLineBytes, the
  // last one shorter, each with CR LF. out holds EncodedSize(n) characters;
  // returns that count. Lines start at the first byte, so a caller that
  // encodes a file block by block passes blocks of whole lines.
  static std::size_t EncodeLines(const unsigned char* bytes, std::size_t n, char* out);

  // The length of the encoded lines of n bytes.
  static long long EncodedSize(long long n) { return (n + 2) / 3 * 4 + (n + kLineBytes - 1) / kLineBytes * 2; }

  // The 6-bit value of an alphabet character, or -1.
  static int AlphabetValue(unsigned char c);

  // True for the white space the decoders skip.
  static bool IsBase64Space(unsigned char c);

 private:
  void Reset();

  // Read mode: the encoded line not yet handed out (a caller's buffer too
  // small for it).
  char m_work[546];
  char m_mode = 0;  // 'r', 'w', or 0 before Open
  int m_encode = 0;
  int m_pending = 0;
  int m_workStart = 0;  // read mode: first byte of m_work not yet handed out
  CodecFile m_file;     // with the decoded bytes not yet written
  Base64Group m_group;  // write mode: the group being collected
  bool m_strangerReported = false;
};

// Base64 text that arrives in pieces of any length (the lines of a part) and
// is decoded into the caller's buffers: the one to three characters that end
// a piece without completing a group wait for the next piece. So the bytes
// do not depend on where the pieces were cut, and they are the bytes that
// WriteDecoded writes for the same text.
class Base64Stream {
 public:
  // Decodes the waiting characters followed by text into dest, which holds
  // capacity bytes; characters are taken as Base64Group takes them. Returns
  // the bytes decoded, or -1 with nothing written or consumed when (waiting
  // characters + characters other than white space) / 4 * 3 exceeds
  // capacity. Characters of an incomplete group wait for the next call. The
  // first character skipped as outside the alphabet after a Reset is
  // reported once in the trace.
  int Decode(std::string_view text, char* dest, int capacity);

  // The waiting characters and those of text other than white space: a
  // bound on what decoding them can give (at most 3 bytes for every 4).
  long Bound(std::string_view text) const;

  // Ends the text: the bytes of waiting characters that are a group without
  // its padding, as Base64Group::Finish gives them, at dest (room for 2).
  // Returns their count; nothing waits afterwards.
  int Finish(char* dest);

  // Drops the waiting characters and starts a new text.
  void Reset() {
    m_group.Clear();
    m_group.ClearSkipped();
    m_reported = false;
  }

 private:
  Base64Group m_group;
  bool m_reported = false;
};

}  // namespace wrenmail
