// The parsed header of a whole message or of one MIME part, and the header
// field parser that fills it. Field names match without regard to case,
// values are taken as they stand after the colon (leading white space gone),
// and parameters are split at ";" and "=" without a general tokenizer: that is
// all the reader needs and it never rejects a header, however malformed.
#pragma once

#include <cstdint>
#include <string>

namespace wrenmail {

// How a body is decoded: base64 and quoted-printable are decoded, anything
// else (7bit, 8bit, binary, no field at all) is copied as it stands.
enum class BodyEncoding { kBase64, kQuotedPrintable, kNone };

// Drops the last field of a header text that a length bound cut: the rest
// of that field was not kept, and a value cut short (a boundary, a name)
// misleads where a missing one does not.
void DropCutField(std::string* header);

class CEntityHeader {
 public:
  BodyEncoding Encoding() const;

  // Empties every text and sets every number to 0, as a new record starts.
  void Clear();

  // The next unfolded header line of m_rawHeader (continuation lines joined,
  // a leading tab turned into a blank, line ends gone), or empty when
  // m_rawHeader is used up. Consumes what it returns.
  std::string NextHeaderLine();

  // Consumes m_rawHeader and fills the text members.
  void ParseHeaderFields();
  void ParseHeaderField(const std::string& line);

  // Lookups over m_rawHeader; they consume the lines they read.
  std::string FindHeaderLine(const std::string& field);
  std::string HeaderType(const std::string& field);
  std::string HeaderParam(const std::string& field, const std::string& param);

  std::string m_mailTo;
  std::string m_mailCc;
  std::string m_mailFrom;
  std::string m_mailSubject;
  std::string m_mailDate;
  std::string m_contentType;
  std::string m_contentSubtype;
  std::string m_delimiter;       // "--" boundary, empty unless multipart with a boundary
  std::string m_closeDelimiter;  // "--" boundary "--"
  std::string m_typeParams;
  std::string m_transferEncoding;
  std::string m_typeName;
  std::string m_disposition;
  std::string m_dispFilename;
  int32_t m_headerStart = 0;
  int32_t m_headerLen = 0;
  int32_t m_bodyStart = 0;
  int32_t m_bodyLen = 0;
  int32_t m_partCount = 0;
  std::string m_rawHeader;

 private:
  void ParseContentType(const std::string& line);
};

}  // namespace wrenmail
