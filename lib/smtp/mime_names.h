// Names a caller gives for the composed message's MIME labels. Both are
// written into header lines (a charset parameter, the words of encoded
// headers, Content-Transfer-Encoding), so only names of their own grammar
// get in: a quote would add parameters to Content-Type, a "?" would break
// every encoded word.
#pragma once

#include <string_view>

namespace wrenmail {

// A charset name of RFC 2978 (mime-charset): 1 to kMaxCharsetName of its
// token characters.
bool IsCharsetName(std::string_view name);

// One of RFC 2045's five transfer encodings, in any letter case (its tokens
// are compared without it). The composer only declares the value; a caller
// that names quoted-printable or base64 has encoded the body itself, and
// callers have always been able to rely on that.
bool IsKnownEncoding(std::string_view name);

// Sets E2004 with shown (the caller's text) and returns true when the name
// was not acceptable; the setting keeps its earlier value then.
bool RefuseMimeName(bool acceptable, const char* shown);

}  // namespace wrenmail
