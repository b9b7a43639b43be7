// Header text of a composed message that is not ASCII: a subject, a display
// name or an attachment name with bytes above 127 goes out as RFC 2047
// encoded words (and, for a name, an RFC 2231 parameter as well). Text that
// is ASCII, text a caller has encoded already included, is returned exactly
// as given.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wrenmail {

// An unstructured value (a subject) on a line that holds line_used
// characters before it.
std::string HeaderTextFor(std::string_view text, std::string_view charset, std::size_t line_used);

// An address list as the envelope keeps it ("name" <address> entries joined
// by "," and a fold): each quoted display name that is not ASCII becomes
// encoded words, the addresses stay as they are.
std::string AddressListFor(std::string_view list, std::string_view charset, std::size_t line_used);

// The name parameter of a part for a name that is not ASCII: name="words"
// followed by the RFC 2231 form of the same name, the text starting at a line
// that holds line_used characters. param is "name" or "filename".
std::string NameParamsFor(std::string_view param, std::string_view name, std::string_view charset,
                          std::size_t line_used);

}  // namespace wrenmail
