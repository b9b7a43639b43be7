#include "reader/header_text.h"

#include "frame/messages.h"

#include <algorithm>

namespace wrenmail {

bool IsHeaderSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

static char LowerByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerByte(a[i]) != LowerByte(b[i])) return false;
  }
  return true;
}

std::string TrimLeft(std::string_view text) {
  size_t first = 0;
  while (first < text.size() && IsHeaderSpace(text[first])) ++first;
  return std::string(text.substr(first));
}

std::string Trim(std::string_view text) {
  size_t first = 0;
  size_t end = text.size();
  while (first < end && IsHeaderSpace(text[first])) ++first;
  while (end > first && IsHeaderSpace(text[end - 1])) --end;
  return std::string(text.substr(first, end - first));
}

std::string TextBefore(std::string_view text, char c, bool keep) {
  const size_t at = text.find(c);
  if (at == std::string_view::npos) return keep ? std::string(text) : std::string();
  return std::string(text.substr(0, at));
}

std::string TextAfter(std::string_view text, char c) {
  const size_t at = text.find(c);
  if (at == std::string_view::npos) return std::string();
  return TrimLeft(text.substr(at + 1));
}

namespace {

// A backslash that quotes a quote or a backslash, as our composer and most
// others write them (RFC 5322 section 3.2.4). Any other backslash is taken
// as it stands: a name such as "dir\file.txt" from a mailer that never
// escapes means that backslash, not "dirfile.txt".
bool IsQuotedPair(std::string_view text, size_t i) {
  return text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\');
}

// The text of a quoted string from just behind its opening quote: up to the
// next quote that no backslash escapes (or the end), each quoted-pair turned
// into the character it quotes. With to_last, the string ends at the last
// unescaped quote instead, as the filename reader has always taken it.
std::string QuotedText(std::string_view text, bool to_last) {
  size_t end = text.size();
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsQuotedPair(text, i)) {
      ++i;
    } else if (text[i] == '"') {
      end = i;
      if (!to_last) break;
    }
  }
  const std::string_view quoted = text.substr(0, end);
  std::string value;
  value.reserve(end);
  for (size_t i = 0; i < quoted.size(); ++i) {
    if (IsQuotedPair(quoted, i)) ++i;
    value += quoted[i];
  }
  return value;
}

std::string_view TrimLeftView(std::string_view text) {
  size_t first = 0;
  while (first < text.size() && IsHeaderSpace(text[first])) ++first;
  return text.substr(first);
}

// Where a parameter value ends: at the first ";" outside a quoted string,
// since a quoted string is read whole, ";" and all (name="a;b.txt" is one
// name, RFC 2045 section 5.1). A quote that never closes runs to the end
// of the text; npos then, as when no ";" follows.
size_t ValueEnd(std::string_view text) {
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (quoted && IsQuotedPair(text, i)) {
      ++i;
    } else if (text[i] == '"') {
      quoted = !quoted;
    } else if (text[i] == ';' && !quoted) {
      return i;
    }
  }
  return std::string_view::npos;
}

std::string_view BeforeSemicolon(std::string_view text) { return text.substr(0, ValueEnd(text)); }

// The text behind "=" when text starts with name, white space allowed on
// either side of the "=" (RFC 2045 section 5.1 lets it stand between the
// tokens); npos when it does not.
size_t ValueStart(std::string_view text, std::string_view name) {
  size_t at = name.size();
  // The character behind the name first: it rules out nearly every place
  // at once, so a walk over many parameters compares few names.
  if (text.size() <= at || (text[at] != '=' && text[at] != ' ' && text[at] != '\t') ||
      !EqualsNoCase(text.substr(0, at), name)) {
    return std::string_view::npos;
  }
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  return at < text.size() && text[at] == '=' ? at + 1 : std::string_view::npos;
}

// Walks a parameter text ";" by ";" until the text before the first "=" of
// what is left equals name; value_of gets the text behind that "=" (leading
// white space gone) and gives the value. An empty value goes on with the
// next ";". Each step looks at the name, then only up to the next ";", and
// positions only move forward, so a line of any shape costs time in
// proportion to its length.
template <class ValueOf>
std::string WalkParams(std::string_view text, std::string_view name, ValueOf value_of) {
  // Where no "=" is left, the text before it counts as empty: only an empty
  // name matches there, and its value is empty.
  const size_t last_equals = text.rfind('=');
  const bool name_can_match = name.find('=') == std::string_view::npos;
  std::string result;
  size_t at = 0;
  while (at < text.size() && result.empty()) {
    const std::string_view rest = text.substr(at);
    const size_t value_at = name_can_match ? ValueStart(rest, name) : std::string_view::npos;
    if (value_at != std::string_view::npos) {
      result = value_of(TrimLeftView(rest.substr(value_at)));
    } else if (name.empty() && (last_equals == std::string_view::npos || last_equals < at)) {
      break;
    }
    const size_t value_end = ValueEnd(rest);
    if (value_end == std::string_view::npos) break;
    at += value_end + 1;
    while (at < text.size() && IsHeaderSpace(text[at])) ++at;
  }
  return result;
}

}  // namespace

std::string UnquoteValue(std::string_view text) {
  const std::string_view value = BeforeSemicolon(text);
  const size_t quote = value.find('"');
  if (quote == std::string_view::npos) return std::string(value);
  return QuotedText(TrimLeftView(value.substr(quote + 1)), false);
}

std::string BoundaryParam(std::string_view params) {
  return WalkParams(params, "boundary", [](std::string_view after_equals) {
    const std::string_view value = BeforeSemicolon(after_equals);
    // A boundary never ends in a blank (RFC 2046 section 5.1.1): one behind
    // an unquoted value is the white space before a ";" or a line end.
    if (value.find('"') == std::string_view::npos) return Trim(value);
    return UnquoteValue(after_equals);
  });
}

std::string NameParam(std::string_view params) {
  return WalkParams(params, "name", [](std::string_view after_equals) {
    const std::string_view value = BeforeSemicolon(after_equals);
    const size_t quote = value.find('"');
    if (quote == std::string_view::npos) return Trim(value);  // name=a.txt: common enough to honour
    return QuotedText(TrimLeftView(value.substr(quote + 1)), false);
  });
}

std::string ParamFromLine(std::string_view line, std::string_view name) {
  return WalkParams(line, name, [](std::string_view after_equals) {
    std::string_view value = BeforeSemicolon(after_equals);
    while (!value.empty() && IsHeaderSpace(value.back())) value.remove_suffix(1);
    if (value.empty() || value.front() != '"') return std::string(value);
    return QuotedText(TrimLeftView(value.substr(1)), true);
  });
}

std::string HeaderLineType(std::string_view line, std::string_view field) {
  if (!EqualsNoCase(TextBefore(line, ':', false), field)) return std::string();
  return TextBefore(TextAfter(line, ':'), ';', true);
}

void EmptyCallerBuffer(char* buffer, int size) {
  if (buffer != nullptr && size >= 1) buffer[0] = '\0';
}

int CopyOut(std::string_view text, char* buffer, int size, int start) {
  if (start > 0) text.remove_prefix(std::min(static_cast<size_t>(start), text.size()));
  if (text.empty()) text = "";  // never hand memcpy a null source
  return CopyOut(text, buffer, size);
}

}  // namespace wrenmail
