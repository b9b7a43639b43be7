// MIME parameters of a Content-Type or Content-Disposition value, read with
// RFC 2231 (charset, language, continuations) and written the same way for
// names that are not ASCII.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wrenmail {

// One parameter's value, found by name (letter case ignored) in the text
// after the type (the first ";" on).
struct ParamValue {
  bool found = false;
  bool quoted = false;      // the plain form was a quoted string
  std::string text;         // plain form: unquoted, \" and \\ undone (other backslashes kept)
  bool extended = false;    // an RFC 2231 form (name*, name*0, name*0*, ...) was there
  std::string utf8;         // the RFC 2231 form joined and decoded to UTF-8
};

// Reads name= and the RFC 2231 forms of name from params. Sections of a
// continuation are joined from 0 up to the first one missing; the charset
// of section 0 applies to all the encoded sections. A charset iconv does not
// know, or bytes not valid in it, leave the percent-decoded bytes when they
// are valid UTF-8, else the value as written.
ParamValue ReadParam(std::string_view params, std::string_view name);

// The parameter text ";" fold " name*=charset''..." for text in charset (bytes
// as given, labelled), split into name*0*, name*1*, ... sections where a line
// would pass 78 characters; every section starts on a folded line.
std::string ExtendedParam(std::string_view name, std::string_view text, std::string_view charset);

}  // namespace wrenmail
