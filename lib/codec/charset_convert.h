// Text in a named character set turned into UTF-8 through iconv, and the
// UTF-8 questions the header codecs ask: is a text valid, where may it be
// cut. Conversion never guesses: a charset iconv does not know, or bytes
// that are not valid in the charset, are a failure, so the caller can keep
// the text as it stood.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace wrenmail {

// bytes, read in charset (a MIME charset name, letter case ignored), appended
// to out as UTF-8. Returns false, with out unchanged, when the charset is
// unknown or bytes are not a whole valid text in it.
bool ConvertToUtf8(std::string_view charset, std::string_view bytes, std::string* out);

// True when iconv can read charset.
bool KnownCharset(std::string_view charset);

// The length of each character of text in charset, in order, so a text can
// be cut between characters; a byte the charset cannot start a character
// with counts alone, and so does every byte for a charset iconv does not
// know.
std::vector<std::size_t> CharacterLengths(std::string_view charset, std::string_view text);

bool IsValidUtf8(std::string_view text);

// The length of the longest prefix of text no longer than limit that does not
// end inside a UTF-8 sequence (bytes that are not UTF-8 count one by one).
std::size_t Utf8CutLength(std::string_view text, std::size_t limit);

// The frame's copy-out for the library's UTF-8 results: a NUL in text is
// copied as U+FFFD, and no UTF-8 sequence is cut in two; at most size - 1
// bytes and a NUL. Returns 0, the number of bytes left out (of the text
// with its NULs replaced), or -1 for a size below 1.
int CopyOutUtf8(std::string_view text, char* buffer, int size);

}  // namespace wrenmail
