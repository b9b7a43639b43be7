/*
 * Turns an attachment's type code, path and caller flags into the text of its MIME part header.
 * AttachTypeFor picks the type and default subtype from kTypeCodes. TrimBlanks and NameFromPath
 * reduce a path to the file name. PartHeaderFor builds the content-type line and the transfer
 * encoding lines, and writes the name as a quoted string or as encoded parameters as NeedsEncoding
 * decides. The encode value it returns tells whether the content that follows is base64 or copied.
 */
#include "smtp/part_header.h"

#include "codec/encoded_words.h"
#include "smtp/header_words.h"

#include <strings.h>

#include <iterator>

namespace wrenmail {
namespace {

struct TypeRow {
  const char* type;
  const char* default_subtype;
};

// Indexed by type code, so the order of the rows is the order of the codes: 0 is text, 5 is video.
constexpr TypeRow kTypeCodes[] = {
    {"text", "plain"},  {"application", "octet-stream"}, {"audio", "basic"},
    {"image", "gif"},   {"message", "rfc822"},           {"video", "mpeg"},
};

// strcasecmp needs NUL-terminated text and a string_view need not end in one, hence the copy.
bool SameText(std::string_view a, const char* b) {
  const std::string copy(a);
  return strcasecmp(copy.c_str(), b) == 0;
}

bool IsAlwaysEncoded(std::string_view type) {
  return SameText(type, "application") || SameText(type, "audio") || SameText(type, "image") ||
         SameText(type, "video");
}

// name is the raw file name, quoted_name the same as a quoted-string body.
std::string Base64Lines(std::string_view name, std::string_view quoted_name, std::string_view charset) {
  std::string lines = "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment;";
  if (NeedsEncoding(name)) {
    lines.append("\r\n ").append(NameParamsFor("filename", name, charset, 1)).append("\r\n");
    return lines;
  }
  lines.append(" filename=\"").append(quoted_name).append("\"\r\n");
  return lines;
}

// The name parameter closing a content-type line. A name that is not ASCII
// starts a folded line of its own, as encoded words and as an RFC 2231
// value: readers of either kind find it.
std::string NameParamLine(std::string_view name, std::string_view quoted_name, std::string_view charset) {
  if (NeedsEncoding(name)) return ";\r\n " + NameParamsFor("name", name, charset, 1) + "\r\n";
  std::string text = "; name=\"";
  text.append(quoted_name).append("\"\r\n");
  return text;
}

std::string DeclaredEncoding(std::string_view encoding) {
  std::string line = "Content-Transfer-Encoding: ";
  line.append(encoding).append("\r\n");
  return line;
}

}  // namespace

AttachType AttachTypeFor(int type_code, const char* subtype) {
  const std::string given = subtype != nullptr ? subtype : "";
  // A negative code becomes a large unsigned value, so it fails the bound below like any code past
  // the table and gives "x-unknown".
  const unsigned code = static_cast<unsigned>(type_code);
  if (code >= std::size(kTypeCodes)) return {"x-unknown", given};
  const TypeRow& row = kTypeCodes[code];
  return {row.type, given.empty() ? std::string(row.default_subtype) : given};
}

std::string_view TrimBlanks(std::string_view path) {
  static constexpr char kBlanks[] = " \t\n\v\f\r";
  const std::size_t first = path.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  // Example: "  a b \n" has first 2 and last 5, so the length is 4 and the result is "a b".
  return path.substr(first, path.find_last_not_of(kBlanks) - first + 1);
}

std::string NameFromPath(std::string_view path) {
  std::string_view name = path;
  // Example: "C:\docs\r.pdf" loses everything up to the backslash at 7, leaving "r.pdf". A
  // separator at position 0 is kept, so ":x" stays whole.
  for (char separator : {'\\', ':'}) {
    const std::size_t at = name.rfind(separator);
    if (at != std::string_view::npos && at != 0) name.remove_prefix(at + 1);
  }
  const std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  return std::string(name);
}

std::string QuotedStringBody(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 4);
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

PartHeader PartHeaderFor(std::string_view type, std::string_view subtype, std::string_view name,
                         std::string_view charset, std::string_view encoding, int encode) {
  const std::string quoted = QuotedStringBody(name);
  PartHeader header;
  // A message part is never encoded and carries no name parameter; the caller's flag is ignored
  // here.
  if (SameText(type, "message")) {
    header.typeLine.append("content-type: ").append(type).append("/").append(subtype).append("\r\n");
    header.encodingLines = DeclaredEncoding(encoding);
    header.encode = 0;
    return header;
  }
  if (SameText(type, "text")) {
    header.typeLine.append("content-type: ").append(type).append("/").append(subtype);
    header.typeLine.append("; charset=\"").append(charset).append("\"").append(NameParamLine(name, quoted, charset));
  } else {
    // A type we have no row for brings no default subtype; without one the
    // content-type line would not parse.
    const std::string_view written = subtype.empty() && !IsAlwaysEncoded(type) ? "octet-stream" : subtype;
    header.typeLine.append("content-type: ").append(type).append("/").append(written);
    header.typeLine.append(NameParamLine(name, quoted, charset));
  }
  // Any flag other than 0 encodes, and then the lines must say base64.
  header.encode = IsAlwaysEncoded(type) || encode != 0 ? 1 : 0;
  // The lines follow the encode value just chosen, so a part with encode 1 always declares base64.
  header.encodingLines = header.encode == 1 ? Base64Lines(name, quoted, charset) : DeclaredEncoding(encoding);
  return header;
}

}  // namespace wrenmail
