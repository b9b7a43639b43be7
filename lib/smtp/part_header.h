// What an attachment's part says about itself: the MIME type chosen from the
// caller's type code, the file name taken from the path, and the part header
// lines with the transfer encoding that goes with them.
#pragma once

#include <string>
#include <string_view>

namespace wrenmail {

// Type name and subtype for a type code of smtp_AddAttachFile. An empty
// subtype takes the default of the code's row; a code outside the table
// gives "x-unknown" with the subtype as given.
struct AttachType {
  const char* type;
  std::string subtype;
};
AttachType AttachTypeFor(int type_code, const char* subtype);

// The file name without directories: after the last backslash, then after
// the last colon (each only when it is not the first character), then after
// the last slash.
std::string NameFromPath(std::string_view path);

// path without leading and trailing white space.
std::string_view TrimBlanks(std::string_view path);

// text as the body of an RFC 5322 quoted string: " and \ escaped.
std::string QuotedStringBody(std::string_view text);

struct PartHeader {
  std::string typeLine;       // content-type line, CR LF included
  std::string encodingLines;  // transfer encoding (and disposition) lines
  int encode = 0;             // 1: base64, 0: copied
};

// The header lines of a part by its type (compared without regard to
// letter case): application, audio, image and video are always base64,
// message is always copied, text follows the caller's flag. Any other type
// is written like the always-encoded ones and the flag chooses the content,
// so the header always says what follows.
PartHeader PartHeaderFor(std::string_view type, std::string_view subtype, std::string_view name,
                         std::string_view charset, std::string_view encoding, int encode);

}  // namespace wrenmail
