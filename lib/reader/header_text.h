// Small text operations the header parser is built from. Characters compare
// as bytes; "white space" is blank, tab, CR, LF, vertical tab and form feed.
#pragma once

#include <string>
#include <string_view>

#include "reader/line_kinds.h"

namespace wrenmail {

bool IsHeaderSpace(char c);
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string TrimLeft(std::string_view text);
std::string Trim(std::string_view text);

// The text before the first c; when c does not occur, the whole text if keep
// is set, else empty.
std::string TextBefore(std::string_view text, char c, bool keep);

// The text after the first c with leading white space removed; empty when c
// does not occur.
std::string TextAfter(std::string_view text, char c);

// A quoted value gives the text between its quotes (a ";" inside them
// included), an unquoted one the text up to ";". Inside quotes the pairs
// \" and \\ stand for " and \ (RFC 5322 quoted-pair), so name="a\"b" is
// a"b; any other backslash is kept. Parameter names match with white space
// around their "=".
std::string UnquoteValue(std::string_view text);

// The boundary and name parameters of a Content-Type parameter text.
std::string BoundaryParam(std::string_view params);
std::string NameParam(std::string_view params);

// The value of parameter name anywhere in line (quoted or not), or empty.
std::string ParamFromLine(std::string_view line, std::string_view name);

// The line's value up to ";" when its field name is field, else empty.
std::string HeaderLineType(std::string_view line, std::string_view field);

// Text getters that take a part leave an empty text behind even when the
// part does not exist.
void EmptyCallerBuffer(char* buffer, int size);

// The reader's copy-out: the frame's copy-out rule applied to text from index
// start on (an empty text when start is at or beyond its end).
int CopyOut(std::string_view text, char* buffer, int size, int start);

}  // namespace wrenmail
