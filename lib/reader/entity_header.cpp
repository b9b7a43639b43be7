#include "reader/entity_header.h"

#include "reader/header_text.h"

namespace wrenmail {

BodyEncoding CEntityHeader::Encoding() const {
  // Trailing blanks are header syntax, not part of the mechanism's name.
  const std::string mechanism = Trim(m_transferEncoding);
  if (EqualsNoCase(mechanism, "base64")) return BodyEncoding::kBase64;
  if (EqualsNoCase(mechanism, "quoted-printable")) return BodyEncoding::kQuotedPrintable;
  return BodyEncoding::kNone;
}

void CEntityHeader::Clear() { *this = CEntityHeader(); }

std::string CEntityHeader::NextHeaderLine() {
  std::string line;
  while (!m_rawHeader.empty()) {
    const size_t lf = m_rawHeader.find('\n');
    if (lf == std::string::npos || lf == 0) {
      line += m_rawHeader;
      m_rawHeader.clear();
      break;
    }
    const size_t text_len = m_rawHeader[lf - 1] == '\r' ? lf - 1 : lf;
    line.append(m_rawHeader, 0, text_len);
    m_rawHeader.erase(0, lf + 1);
    // RFC 5322 section 2.2.3: a line that starts with white space continues
    // the field; unfolding keeps that white space.
    if (m_rawHeader.empty() || (m_rawHeader.front() != ' ' && m_rawHeader.front() != '\t')) break;
    if (m_rawHeader.front() == '\t') m_rawHeader.front() = ' ';
  }
  return line;
}

void CEntityHeader::ParseHeaderFields() {
  for (std::string line = NextHeaderLine(); !line.empty(); line = NextHeaderLine()) {
    ParseHeaderField(line);
  }
}

void CEntityHeader::ParseHeaderField(const std::string& line) {
  if (line.empty()) return;
  const std::string name = TextBefore(line, ':', false);
  if (EqualsNoCase(name, "from")) {
    m_mailFrom = TextAfter(line, ':');
  } else if (EqualsNoCase(name, "to")) {
    const std::string value = TextAfter(line, ':');
    m_mailTo = m_mailTo.empty() ? value : m_mailTo + ", " + value;
  } else if (EqualsNoCase(name, "cc")) {
    const std::string value = TextAfter(line, ':');
    m_mailCc = m_mailCc.empty() ? value : m_mailCc + ", " + value;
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
    const std::string boundary = BoundaryParam(m_typeParams);
    if (!boundary.empty()) {
      m_delimiter = "--" + boundary;
      m_closeDelimiter = "--" + boundary + "--";
    }
  }
  m_typeName = NameParam(m_typeParams);
}

std::string CEntityHeader::FindHeaderLine(const std::string& field) {
  std::string result;
  std::string line = NextHeaderLine();
  while (!line.empty() && result.empty()) {
    if (EqualsNoCase(TextBefore(line, ':', false), field)) result = line;
    line = NextHeaderLine();
  }
  return result;
}

std::string CEntityHeader::HeaderType(const std::string& field) {
  const std::string line = FindHeaderLine(field);
  if (!EqualsNoCase(TextBefore(line, ':', false), field)) return std::string();
  return TextBefore(TextAfter(line, ':'), ';', true);
}

std::string CEntityHeader::HeaderParam(const std::string& field, const std::string& param) {
  return ParamFromLine(FindHeaderLine(field), param);
}

}  // namespace wrenmail
