/*
 * Helpers shared by the reader tests: fixtures kept with LF are converted to the wanted line end
 * on load, written to a temporary file and opened in a ReaderProbe, and an opened part is read
 * back in calls of a fixed size.
 */
#include "reader_fixture.h"

#include <vector>

#include "codec/base64_codec.h"

namespace wrenmail::test {

std::string WithLineEnds(const std::string& lf_text, const std::string& eol) {
  if (eol == kLf) return lf_text;
  std::string out;
  // Reserves for the worst case, where every byte is a line feed that becomes two bytes.
  out.reserve(lf_text.size() * 2);
  for (char c : lf_text) {
    if (c == '\n') {
      out += eol;
    } else {
      out += c;
    }
  }
  return out;
}

std::string LoadFixture(const std::string& name, const std::string& eol) {
  return WithLineEnds(ReadWholeFile(std::string(WRENMAIL_TEST_DATA_DIR) + "/" + name), eol);
}

// The open result is stored rather than asserted, so a test can check an open that is meant to
// fail.
OpenedMail::OpenedMail(const std::string& bytes) : path_(dir_.File("message.eml")) {
  WriteWholeFile(path_, bytes);
  open_result_ = reader_.OpenMailFile(path_.c_str());
}

std::string Base64Of(const std::string& bytes) { return Base64Codec::EncodeText(bytes); }

std::string ReadAll(CMailReader& reader, int size, int max_calls) {
  std::string out;
  // Keeps at least one byte so data() points at storage, while ReadAttached is still passed the
  // size exactly as given, zero or negative included.
  std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 1));
  for (int call = 0; call < max_calls; ++call) {
    const int got = reader.ReadAttached(buffer.data(), size);
    // 0 ends the part and a negative value is an error; max_calls stops a reader that never
    // reports either.
    if (got <= 0) break;
    out.append(buffer.data(), static_cast<size_t>(got));
  }
  return out;
}

}  // namespace wrenmail::test
