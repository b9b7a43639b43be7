// The reader half of a POP3 session: it reads one stored message file (the
// lines as a server sent them, stuffing dots kept, then the terminating dot
// line; or any file in that form), scans its header and MIME structure once
// into a flat part table, and hands out header fields and decoded part
// content on demand. Memory stays bounded: the file is read through a small
// line buffer and parts are decoded a line or a chunk at a time.
//
// Handing over a retrieved message (the POP3 retrieval code):
//   Close();                          // drops the previous file and part table
//   AdoptMessageFile(tmp);            // tmp: a new read/write FILE*, now owned
//   m_mailsize = <bytes written before the dot line>;  (write through m_file)
//   ScanMail();                       // header, fields and part table
// ScanMail rewinds the file itself, so the writer need not. Close() closes
// the adopted file (a temporary one then disappears).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codec/base64_codec.h"
#include "reader/entity_header.h"

namespace wrenmail {

class CMailReader {
 public:
  CMailReader();
  virtual ~CMailReader();  // calls Close
  CMailReader(const CMailReader&) = delete;
  CMailReader& operator=(const CMailReader&) = delete;

  // Takes ownership of an open message file after Close(); Close() or the
  // next open closes it. The caller sets m_mailsize and runs ScanMail().
  void AdoptMessageFile(std::FILE* file);
  std::FILE* MessageFile() const { return m_file; }

  // The read window over the message file.
  void SetReadParms(int32_t base, int32_t end, int32_t pos);
  int ReadFile(char* buffer, int length);

  // Buffer primitives.
  int FillBuffer();
  void ConsumeLine(int32_t n);
  void EmptyLineBuffer();
  int InitializeFileBuffer(int32_t start);
  void ResetFilePointer();
  void SetToEndOfFile();

  // Whole-file readers (used while scanning) and read-window readers (used
  // while reading one part). The text readers drop line ends and never
  // return a blank line: their empty result means the end of the data.
  std::string ReadNextLine();
  std::string ReadNextTextLine();
  std::string ReadLine();
  std::string ReadTextLine();
  void UnreadLine(const std::string& line);

  // The message header.
  std::string GetHeader();
  int ScanHeader();
  int ScanMail();
  int OpenMailFile(const char* path);
  int QuickScanFile(const char* path);
  void Close();
  int GetMailHeader(char* buffer, int size, int start);

  int GetMailTo(char* buffer, int size, int start);
  int GetMailCc(char* buffer, int size, int start);
  int GetMailFrom(char* buffer, int size, int start);
  int GetMailSubject(char* buffer, int size, int start);
  int GetMailDate(char* buffer, int size, int start);

  // The structure scan.
  int ScanBody();
  int ScanNestedBody(CEntityHeader& part);
  void ParseContent(CEntityHeader& part);
  int GetMultipartCount(int n);

  // Parts, by entry number from 0 (with an empty table entry 0 is the
  // message itself).
  CEntityHeader* GetPart(int n);
  int AttachCount();
  int OpenAttached(int n);
  int OpenMailBody();
  int ReadAttached(char* buffer, int size);
  int GetAttachedType(int n, char* buffer, int size, int start);
  int GetAttachedName(int n, char* buffer, int size, int start);
  int GetDispositionType(int n, char* buffer, int size, int start);
  int GetDispositionFilename(int n, char* buffer, int size, int start);
  int SaveAttached(int n, const char* path, int overwrite);

  std::string LoadEntityHeaders(CEntityHeader* part);
  int GetEntityHeaders(int n, char* buffer, int size, int start);
  int GetEntityField(int n, const char* field, char* buffer, int size, int start);
  int GetEntityType(int n, const char* field, char* buffer, int size, int start);
  int GetEntityParameters(int n, const char* field, const char* param, char* buffer, int size,
                          int start);

 protected:
  // Session members shared with the POP3 retrieval.
  std::FILE* m_file = nullptr;
  int32_t m_mailsize = 0;
  int32_t m_readpos = 0;
  int32_t m_readend = 0;

  // Reader state.
  std::string m_lineBuf;
  int32_t prev_pos = 0;
  int32_t cur_pos = 0;
  int32_t m_lineEnd = 2;  // 2: last line ended in CR LF, 1: in LF, 0: end kept in the line
  CEntityHeader m_mail;
  std::vector<std::unique_ptr<CEntityHeader>> m_parts;
  CEntityHeader* m_curPart = nullptr;

 private:
  enum class LineSource { kFile, kWindow };

  // The one line reader behind the four public ones. hold_limit bounds how
  // much of a line without a line end is held: for kFile the rest of such a
  // line is skipped (its first hold_limit bytes come back); for kWindow the
  // read stops, *too_long is set and the line stays unread.
  std::string NextFileLine(LineSource source, bool keep_end, size_t hold_limit, bool* too_long);
  std::string ReadNextTextLineBounded();
  std::string ReadNextLineBounded();
  std::string ReadWindowLine(bool keep_end, size_t hold_limit, bool* too_long);
  int ReadWindowChunk();
  // Records the end of the line just consumed (it began at line_start), so
  // that the next line knows the end in front of it.
  void NoteLineEnd(int32_t line_start, int32_t end_len);
  // Goes back to line_start, where the line last read began, so that the
  // next read gives that line again.
  void RereadFrom(int32_t line_start);
  // The line-end bytes in front of the line that begins at line_start, when
  // the line before it was read right up to there; fallback otherwise.
  int32_t EndBefore(int32_t line_start, int32_t fallback) const;

  // The multiparts around the one being walked, innermost first.
  struct Enclosing {
    const CEntityHeader* part;
    const Enclosing* outer;
  };
  static bool EndsAnEnclosingPart(std::string_view line, const Enclosing* chain);
  int ScanPartLoop(CEntityHeader& parent, std::string line, bool nested, int depth, const Enclosing* outer,
                   std::string* stop);
  int ScanNestedBodyAt(CEntityHeader& part, int depth, const Enclosing* outer, std::string* stop);
  // Reads a part header. A delimiter line of chain ends it too; that line
  // (without its end) is then left in *stop, already read.
  void ParseContent(CEntityHeader& part, const Enclosing* chain, std::string* stop);
  void DropScanOnlyFields(CEntityHeader& part);
  // True when line, just read with ReadNextLine, is the terminating dot line
  // as stored, not a stuffed ".." that lost its first dot.
  bool AtDotLine(const std::string& line) const;
  // Where the data ends in front of the dot line, once a reader met it.
  void NoteDataEnd(int32_t end);
  // No part window reaches past the data in front of the dot line.
  void ClampWindowsToData();
  void EndPart(CEntityHeader* part, int32_t end);
  // Ends part where the delimiter line just read begins: in front of the
  // line end that precedes it, which belongs to the delimiter.
  void EndPartAtDelimiter(CEntityHeader* part);
  // The rest of the data is the current part's body, once the part table is
  // full: the delimiter lines in it no longer count.
  void TakeTheRestAsOnePart(CEntityHeader* part);
  bool SeekFile(int64_t offset, int whence);

  // The next piece of the open part's content to decode on its own; false
  // at the end of the part.
  bool NextQpPiece(std::string* piece);
  // The next piece when the line buffer is all white space and holds no
  // line end: the run as data, or nothing when it is trailing white space.
  bool NextQpWhitePiece(std::string* piece);
  // Where the run of white space that fills the line buffer ends (the file
  // offset of what ends it: a character, the line end, the part's end), and
  // whether it is data. The file is read ahead and put back.
  struct WhiteRunEnd {
    int64_t at;
    bool data;
  };
  WhiteRunEnd FindWhiteRunEnd();
  bool NextBase64Chunk(std::string* chunk);
  // Decodes pieces into m_decoded until it holds a byte; false at the end.
  bool RefillDecoded();
  int ReadUnstuffed(char* buffer, int size);
  // Saves part's content under name through a file beside it (part_saving.cpp).
  int SaveInto(CEntityHeader& part, const std::string& name);
  int SaveBase64(const std::string& name);
  int SaveQuotedPrintable(const std::string& name);
  int SaveUnstuffed(const std::string& name);
  int GetMailField(const std::string& value, char* buffer, int size, int start);
  // Empties the caller's buffer, then copies text_of(part) out; -1 when
  // entry n names no part.
  int CopyPartText(int n, char* buffer, int size, int start,
                   const std::function<std::string(CEntityHeader&)>& text_of);
  int CopyEntityText(int n, char* buffer, int size, int start,
                     const std::function<std::string(CEntityHeader&)>& lookup);

  // Set when the last line read lost its stuffing dot, so UnreadLine can put
  // back the line exactly as stored.
  bool m_lastDotRemoved = false;
  // Length of the header text the last GetHeader read; the text it returns
  // may be shorter when the header was too long to keep whole.
  int32_t m_headerTextLen = 0;
  // Raw copies of a part drop the stuffing dot at each line start; this says
  // whether the next raw byte of the current part starts a line.
  bool m_rawAtLineStart = true;
  // The end (2 CR LF, 1 LF, 0 none) of the line last consumed and the offset
  // behind it, and the end of the line in front of the line last consumed
  // (-1 when that line was not read right before it). A body ends in front
  // of the line end that precedes its delimiter or dot line, and that end
  // need not look like the delimiter's own.
  int32_t m_lastEndLen = 0;
  int32_t m_lastLineEndAt = -1;
  int32_t m_endBeforeLine = -1;
  // Set once the part table is full: the rest of the message is one part.
  bool m_partTableFull = false;
  // The offset in front of the line end before the dot line, once the scan
  // met the dot line; the end of the file until then.
  int32_t m_dataEnd = INT32_MAX;
  // ReadAttached's decoded bytes not yet handed out: a line decodes whole
  // into them, and any buffer size takes them in pieces.
  std::string m_decoded;
  size_t m_decodedAt = 0;
  // File offsets of a run of white space in a quoted-printable line that
  // NextQpWhitePiece found to be data, up to what ends it.
  int64_t m_qpWhiteDataFrom = -1;
  int64_t m_qpWhiteDataTo = -1;
  // ReadAttached decodes a base64 part's lines as one stream: a group may
  // span a line end. Starts afresh whenever a part is opened.
  Base64Stream m_base64;
};

}  // namespace wrenmail
