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

std::string UnquoteValue(std::string_view text) {
  std::string value = TextBefore(text, ';', true);
  if (value.find('"') != std::string::npos) {
    value = TextAfter(value, '"');
    value = TextBefore(value, '"', true);
  }
  return value;
}

// Walks a Content-Type parameter text ";" by ";" until the parameter name
// matches; value_of turns the text after its "=" into the value.
template <class ValueOf>
static std::string FindTypeParam(std::string_view params, std::string_view name, ValueOf value_of) {
  std::string rest(params);
  std::string result;
  while (!rest.empty() && result.empty()) {
    if (EqualsNoCase(TextBefore(rest, '=', false), name)) {
      rest = TextAfter(rest, '=');
      result = value_of(rest);
    }
    rest = TextAfter(rest, ';');
  }
  return result;
}

std::string BoundaryParam(std::string_view params) {
  return FindTypeParam(params, "boundary", [](const std::string& value) { return UnquoteValue(value); });
}

std::string NameParam(std::string_view params) {
  return FindTypeParam(params, "name", [](const std::string& after_equals) {
    const std::string value = TextBefore(after_equals, ';', true);
    if (value.find('"') == std::string::npos) return Trim(value);  // name=a.txt: common enough to honour
    return TextBefore(TextAfter(value, '"'), '"', true);
  });
}

std::string ParamFromLine(std::string_view line, std::string_view name) {
  std::string rest(line);
  std::string result;
  while (!rest.empty() && result.empty()) {
    if (EqualsNoCase(TextBefore(rest, '=', false), name)) {
      std::string value = Trim(TextBefore(TextAfter(rest, '='), ';', true));
      if (!value.empty() && value.front() == '"') {
        value = TextAfter(value, '"');
        const size_t last_quote = value.rfind('"');
        if (last_quote != std::string::npos) value.resize(last_quote);
      }
      result = value;
    }
    rest = TextAfter(rest, ';');
  }
  return result;
}

std::string HeaderLineType(std::string_view line, std::string_view field) {
  if (!EqualsNoCase(TextBefore(line, ':', false), field)) return std::string();
  return TextBefore(TextAfter(line, ':'), ';', true);
}

bool IsTerminatingLine(std::string_view line) {
  return line == "." || line == ".\r\n" || line == ".\n";
}

bool IsBlankLine(std::string_view line) { return line == "\r\n" || line == "\n"; }

void EmptyCallerBuffer(char* buffer, int size) {
  if (buffer != nullptr && size >= 1) buffer[0] = '\0';
}

int CopyOut(std::string_view text, char* buffer, int size, int start) {
  if (start > 0) text.remove_prefix(std::min(static_cast<size_t>(start), text.size()));
  if (text.empty()) text = "";  // never hand memcpy a null source
  return CopyOut(text, buffer, size);
}

}  // namespace wrenmail
