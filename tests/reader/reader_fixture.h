// Stored message fixtures for the reader tests: every file in data/ is kept
// with LF line ends and converted on load, so each rule is checked with CR LF
// and with bare LF from one copy.
#pragma once

#include <string>

#include "reader/mail_reader.h"
#include "temp_dir.h"

namespace wrenmail::test {

inline const std::string kCrlf = "\r\n";
inline const std::string kLf = "\n";

// The fixture's bytes with every LF turned into eol.
std::string LoadFixture(const std::string& name, const std::string& eol = kLf);
std::string WithLineEnds(const std::string& lf_text, const std::string& eol);

// A reader whose state the tests may look at.
class ReaderProbe : public CMailReader {
 public:
  using CMailReader::cur_pos;
  using CMailReader::m_curPart;
  using CMailReader::m_file;
  using CMailReader::m_lineBuf;
  using CMailReader::m_lineEnd;
  using CMailReader::m_mail;
  using CMailReader::m_mailsize;
  using CMailReader::m_parts;
  using CMailReader::m_readend;
  using CMailReader::m_readpos;
  using CMailReader::prev_pos;
};

// A message file in a private folder, opened with OpenMailFile.
class OpenedMail {
 public:
  explicit OpenedMail(const std::string& bytes);
  ReaderProbe& reader() { return reader_; }
  const std::string& path() const { return path_; }
  const TempDir& dir() const { return dir_; }
  int open_result() const { return open_result_; }

 private:
  TempDir dir_;
  std::string path_;
  ReaderProbe reader_;
  int open_result_ = -1;
};

// bytes in base64 without line breaks, padded.
std::string Base64Of(const std::string& bytes);

// Reads the opened part with ReadAttached in calls of size bytes, at most
// max_calls of them, until a result of 0 or less.
std::string ReadAll(CMailReader& reader, int size, int max_calls = 100000);

}  // namespace wrenmail::test
