// Fuzzes the header field parser: unfolding, the field table, Content-Type
// with its boundary and name, Content-Disposition, the free lookups by field
// and parameter name, the text helpers they are built from, and the reader's
// copy-out into a caller's buffer of every small size and start.
//
// Input: a header text, as ScanHeader or ParseContent would hand it over.
// Its first byte also chooses the buffer size and start of the copy-out.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "reader/entity_header.h"
#include "reader/header_text.h"

namespace {

using wrenmail::CEntityHeader;

[[noreturn]] void Fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz_header_fields: %s: [%.*s]\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

// The copy-out into a buffer of exactly size bytes (so ASan sees any write
// past it), checked against the rule.
void CheckCopyOut(const std::string& text, int size, int start) {
  const size_t alloc = size > 0 ? static_cast<size_t>(size) : 1;
  std::unique_ptr<char[]> buffer(new char[alloc]);
  std::memset(buffer.get(), 0x5a, alloc);
  const int result = wrenmail::CopyOut(text, buffer.get(), size, start);
  if (size < 1) {
    if (result != -1 || buffer[0] != 0x5a) Fail("size below 1 must write nothing and give -1", text);
    return;
  }
  const std::string_view rest =
      start > 0 && static_cast<size_t>(start) < text.size() ? std::string_view(text).substr(static_cast<size_t>(start))
      : start > 0                                            ? std::string_view()
                                                             : std::string_view(text);
  const size_t room = static_cast<size_t>(size) - 1;
  const size_t copied = rest.size() < room ? rest.size() : room;
  const int expected = rest.size() > room ? static_cast<int>(rest.size() - room) : 0;
  if (result != expected) Fail("copy-out result", text);
  if ((copied > 0 && std::memcmp(buffer.get(), rest.data(), copied) != 0) || buffer[copied] != '\0') {
    Fail("copy-out text", text);
  }
}

void CheckDelimiters(const CEntityHeader& header) {
  if (header.m_delimiter.empty()) {
    if (!header.m_closeDelimiter.empty()) Fail("close delimiter without delimiter", header.m_closeDelimiter);
    return;
  }
  if (header.m_delimiter.compare(0, 2, "--") != 0 || header.m_delimiter.size() < 3) {
    Fail("delimiter is not -- and a boundary", header.m_delimiter);
  }
  if (header.m_closeDelimiter != header.m_delimiter + "--") Fail("close delimiter", header.m_closeDelimiter);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // As much header as the reader holds for one message or part: the parse
  // must cost time in proportion to it (scripts/fuzz runs this target with a
  // one-second time-out).
  if (size > 256 * 1024) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);

  CEntityHeader header;
  header.m_rawHeader = text;
  header.ParseHeaderFields();  // stops early at a blank line, which a real header never holds
  CheckDelimiters(header);

  // Unfolding takes at least one byte per call, so it ends, and it never
  // makes a line longer than the text. NextHeaderLine drops what it read from
  // the front of the text at each call, so only the first lines are taken
  // one by one; the parse above and the lookups below walk all of them.
  CEntityHeader unfolding;
  unfolding.m_rawHeader = text;
  for (size_t calls = 0; !unfolding.m_rawHeader.empty() && calls < 256; ++calls) {
    const size_t before = unfolding.m_rawHeader.size();
    if (unfolding.NextHeaderLine().size() > text.size()) Fail("unfolded line longer than the text", text);
    if (unfolding.m_rawHeader.size() >= before) Fail("unfolding does not end", text);
  }

  static const char* const kFields[] = {"content-type", "Content-Disposition", "subject", "to", ""};
  static const char* const kParams[] = {"charset", "boundary", "name", "filename", ""};
  for (const char* field : kFields) {
    // HeaderParam is ParamFromLine on the line FindHeaderLine finds: one
    // lookup through it, the other parameters in the line found below, so
    // each input walks the header a few times, not once per pair.
    CEntityHeader by_param;
    by_param.m_rawHeader = text;
    const std::string first = by_param.HeaderParam(field, kParams[0]);
    if (first.size() > text.size()) Fail("parameter longer than the header", first);
    CEntityHeader lookup;
    lookup.m_rawHeader = text;
    const std::string line = lookup.FindHeaderLine(field);
    for (const char* param : kParams) {
      const std::string value = wrenmail::ParamFromLine(line, param);
      if (value.size() > text.size()) Fail("parameter longer than the header", value);
    }
    if (!line.empty() && !wrenmail::EqualsNoCase(wrenmail::TextBefore(line, ':', false), field)) {
      Fail("found a line of another field", line);
    }
    lookup.m_rawHeader = text;
    const std::string type = lookup.HeaderType(field);
    if (type.find(';') != std::string::npos) Fail("type holds a ;", type);
  }

  // The helpers on the raw text, where nothing has been unfolded.
  (void)wrenmail::UnquoteValue(text);
  (void)wrenmail::BoundaryParam(text);
  (void)wrenmail::NameParam(text);
  (void)wrenmail::ParamFromLine(text, "filename");
  (void)wrenmail::HeaderLineType(text, "content-disposition");
  (void)wrenmail::Trim(text);
  if (wrenmail::TextBefore(text, ':', true).size() > text.size()) Fail("TextBefore grew", text);
  if (wrenmail::TextAfter(text, ':').size() > text.size()) Fail("TextAfter grew", text);

  // Copy-out of a parsed value at a size and start the input picks.
  const int pick = size > 0 ? data[0] : 0;
  const int copy_size = pick % 40;
  const int start = (pick / 40) * 7 - 1;
  for (const std::string* value : std::initializer_list<const std::string*>{&header.m_mailSubject, &header.m_mailTo, &header.m_typeName,
                                   &header.m_dispFilename, &text}) {
    CheckCopyOut(*value, copy_size, start);
    CheckCopyOut(*value, copy_size, 0);
  }
  return 0;
}
