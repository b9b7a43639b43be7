// RFC 2047 encoded words: header text read back into UTF-8, and text with
// bytes above 127 written as encoded words that any mail reader can show.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wrenmail {

// A header value with its encoded words decoded to UTF-8: folds unfolded,
// white space between two encoded words dropped (RFC 2047 section 6.2),
// adjacent words of one charset joined as bytes before conversion (mailers
// do split a character across two words). A quoted string stays as it
// stands, since an encoded word may not appear inside one (section 5). A
// word that is malformed, or whose charset iconv does not know, or whose
// bytes are not valid in its charset, stays as it stands too; the result
// holds no invalid UTF-8 that was not in text.
std::string DecodeHeaderText(std::string_view text);

// True when text holds a byte above 127 and must be encoded to go into a
// header.
bool NeedsEncoding(std::string_view text);

// The charset the words of a header are labelled with: the message's own
// when the caller set one, UTF-8 when it is still us-ascii (text with bytes
// above 127 is not us-ascii whatever the label says).
std::string WordCharset(std::string_view message_charset);

// text as encoded words in charset, B or Q, whichever is shorter; every word
// at most 75 characters and never ending inside a character of the charset.
// Words are joined by a blank, or by a fold (CR LF blank) where the line,
// which already holds line_used characters, would pass 78. Q uses only the
// characters RFC 2047 section 5 (3) allows in a display name, so the words
// fit a subject, a phrase and a quoted parameter alike.
std::string EncodeWords(std::string_view text, std::string_view charset, std::size_t line_used);

}  // namespace wrenmail
