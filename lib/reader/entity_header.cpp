#include "reader/entity_header.h"

#include <string_view>

#include "codec/mime_params.h"
#include "reader/header_text.h"

namespace wrenmail {

BodyEncoding CEntityHeader::Encoding() const {
  // White space around the token, even a folded line of it, is header
  // syntax, not part of the mechanism's name (RFC 2045 section 6.1 and RFC
  // 822 linear white space): "base64 " is still decoded.
  const std::string mechanism = Trim(m_transferEncoding);
  if (EqualsNoCase(mechanism, "base64")) return BodyEncoding::kBase64;
  if (EqualsNoCase(mechanism, "quoted-printable")) return BodyEncoding::kQuotedPrintable;
  return BodyEncoding::kNone;
}

void CEntityHeader::Clear() { *this = CEntityHeader(); }

namespace {

// The unfolded line that starts at *pos of raw; *pos moves behind it. The
// header text is only read here: the callers drop what was consumed once,
// not line by line, so a header of many lines costs no more than its size.
std::string UnfoldLineAt(std::string_view raw, size_t* pos) {
  std::string line;
  bool tab_first = false;  // a continuation line's leading tab reads as a blank
  while (*pos < raw.size()) {
    const std::string_view rest = raw.substr(*pos);
    const size_t lf = rest.find('\n');
    const bool last = lf == std::string_view::npos || lf == 0;
    const size_t text_len = last ? rest.size() : (rest[lf - 1] == '\r' ? lf - 1 : lf);
    if (text_len > 0 && tab_first) {
      line += ' ';
      line.append(rest.data() + 1, text_len - 1);
    } else {
      line.append(rest.data(), text_len);
    }
    *pos += last ? rest.size() : lf + 1;
    if (last) break;
    // RFC 5322 section 2.2.3: a line that starts with white space continues
    // the field; unfolding keeps that white space.
    if (*pos >= raw.size() || (raw[*pos] != ' ' && raw[*pos] != '\t')) break;
    tab_first = raw[*pos] == '\t';
  }
  return line;
}

// Moves *pos behind the unfolded line that starts there, as UnfoldLineAt
// does, without building the line.
void SkipUnfoldedLine(std::string_view raw, size_t* pos) {
  while (*pos < raw.size()) {
    const size_t lf = raw.find('\n', *pos);
    if (lf == std::string_view::npos || lf == *pos) {
      *pos = raw.size();
      return;
    }
    *pos = lf + 1;
    if (*pos >= raw.size() || (raw[*pos] != ' ' && raw[*pos] != '\t')) return;
  }
}

// A boundary never ends in white space (RFC 2046 section 5.1.1).
std::string WithoutTrailingSpace(std::string text) {
  while (!text.empty() && IsHeaderSpace(text.back())) text.pop_back();
  return text;
}

// The text before the first ":" (empty without one), as TextBefore gives
// it, but without a copy: every line of a header is asked for its name.
std::string_view FieldName(std::string_view line) {
  const size_t colon = line.find(':');
  return colon == std::string_view::npos ? std::string_view() : line.substr(0, colon);
}

}  // namespace

void DropCutField(std::string* header) {
  // The field starts at the last line start that is no continuation line.
  size_t start = header->size();
  while (start > 0) {
    const size_t lf = start >= 2 ? header->rfind('\n', start - 2) : std::string::npos;
    const size_t line = lf == std::string::npos ? 0 : lf + 1;
    if (line < header->size() && (*header)[line] != ' ' && (*header)[line] != '\t') {
      start = line;
      break;
    }
    start = line;
  }
  header->erase(start);
}

std::string CEntityHeader::NextHeaderLine() {
  size_t pos = 0;
  std::string line = UnfoldLineAt(m_rawHeader, &pos);
  m_rawHeader.erase(0, pos);
  return line;
}

void CEntityHeader::ParseHeaderFields() {
  size_t pos = 0;
  for (std::string line = UnfoldLineAt(m_rawHeader, &pos); !line.empty(); line = UnfoldLineAt(m_rawHeader, &pos)) {
    ParseHeaderField(line);
  }
  m_rawHeader.erase(0, pos);
}

void CEntityHeader::ParseHeaderField(const std::string& line) {
  if (line.empty()) return;
  const std::string_view name = FieldName(line);
  if (EqualsNoCase(name, "from")) {
    m_mailFrom = TextAfter(line, ':');
  } else if (EqualsNoCase(name, "to")) {
    // Appended in place: a header of many To lines must not copy the growing
    // list at each one.
    if (!m_mailTo.empty()) m_mailTo += ", ";
    m_mailTo += TextAfter(line, ':');
  } else if (EqualsNoCase(name, "cc")) {
    if (!m_mailCc.empty()) m_mailCc += ", ";
    m_mailCc += TextAfter(line, ':');
  } else if (EqualsNoCase(name, "subject")) {
    m_mailSubject = TextAfter(line, ':');
  } else if (EqualsNoCase(name, "date")) {
    m_mailDate = TextAfter(line, ':');
  } else if (EqualsNoCase(name, "content-type")) {
    ParseContentType(line);
  } else if (EqualsNoCase(name, "content-transfer-encoding")) {
    m_transferEncoding = TextAfter(line, ':');
  } else if (EqualsNoCase(name, "content-disposition")) {
    m_disposition = HeaderLineType(line, "content-disposition");
    m_dispFilename = ParamFromLine(line, "filename");
  }
}

void CEntityHeader::ParseContentType(const std::string& line) {
  const std::string value = TextAfter(line, ':');
  m_contentType = TextBefore(value, '/', false);
  m_contentSubtype = TextBefore(TextAfter(value, '/'), ';', true);
  m_typeParams = TextAfter(value, ';');
  if (EqualsNoCase(m_contentType, "multipart")) {
    std::string boundary = BoundaryParam(m_typeParams);
    if (boundary.empty()) {
      // Only as an RFC 2231 parameter (boundary*=, boundary*0=, ...). A
      // plain boundary= goes first, as other MIME readers take it, so that
      // they and this one split the message at the same lines.
      const ParamValue extended = ReadParam(m_typeParams, "boundary");
      if (extended.extended) boundary = WithoutTrailingSpace(extended.utf8);
    }
    if (!boundary.empty()) {
      m_delimiter = "--" + boundary;
      m_closeDelimiter = "--" + boundary + "--";
    }
  }
  m_typeName = NameParam(m_typeParams);
}

std::string CEntityHeader::FindHeaderLine(const std::string& field) {
  std::string result;
  size_t pos = 0;
  while (pos < m_rawHeader.size() && result.empty()) {
    // Most lines show their field name as stored, before a colon on their
    // first physical line, or have no colon and so an empty name: such a
    // line is passed over without unfolding it, so a lookup in a large
    // header copies no more than the line it finds.
    const std::string_view raw(m_rawHeader);
    size_t end = pos;
    SkipUnfoldedLine(raw, &end);
    const std::string_view stored = raw.substr(pos, end - pos);
    const size_t colon = stored.find(':');
    const size_t first_end = stored.find('\n');
    const bool name_as_stored = colon != std::string_view::npos && colon < first_end;
    const bool blank = stored.size() >= 2 && stored[0] == '\r' && stored[1] == '\n';
    const bool no_name = colon == std::string_view::npos && !blank;
    if ((name_as_stored && !EqualsNoCase(stored.substr(0, colon), field)) || (no_name && !field.empty())) {
      pos = end;
      continue;
    }
    const std::string line = UnfoldLineAt(m_rawHeader, &pos);
    if (line.empty()) break;
    if (EqualsNoCase(FieldName(line), field)) result = line;
  }
  // The line behind a match is read too (and so consumed), as a walk that
  // reads ahead always did.
  if (!result.empty()) UnfoldLineAt(m_rawHeader, &pos);
  m_rawHeader.erase(0, pos);
  return result;
}

std::string CEntityHeader::HeaderType(const std::string& field) {
  const std::string line = FindHeaderLine(field);
  if (!EqualsNoCase(FieldName(line), field)) return std::string();
  return TextBefore(TextAfter(line, ':'), ';', true);
}

std::string CEntityHeader::HeaderParam(const std::string& field, const std::string& param) {
  return ParamFromLine(FindHeaderLine(field), param);
}

}  // namespace wrenmail
