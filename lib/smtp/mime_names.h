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

// A transfer encoding the composer can honestly declare: it never encodes
// the body or a copied part, so only the identity encodings that SMTP
// carries, "7bit" and "8bit", in any letter case (RFC 2045 tokens are
// compared without it).
bool IsKnownEncoding(std::string_view name);

// Sets E2004 with shown (the caller's text) and returns true when the name
// was not acceptable; the setting keeps its earlier value then.
bool RefuseMimeName(bool acceptable, const char* shown);

}  // namespace wrenmail
