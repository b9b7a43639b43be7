#include "smtp/header_words.h"

#include "codec/encoded_words.h"
#include "codec/mime_params.h"

namespace wrenmail {
namespace {

// How envelope.cpp joins the accepted recipients of one list.
constexpr std::string_view kListSeparator = ",\r\n    ";

// RFC 5322, 2.1.1: lines of at most 78 characters where a fold is possible.
constexpr std::size_t kFoldAt = 78;

// A quoted display name and what follows it, or false when the entry does
// not start with one.
bool SplitQuotedName(std::string_view entry, std::string* name, std::string_view* rest) {
  if (entry.empty() || entry.front() != '"') return false;
  name->clear();
  for (std::size_t i = 1; i < entry.size(); ++i) {
    if (entry[i] == '\\' && i + 1 < entry.size()) {
      *name += entry[++i];
    } else if (entry[i] == '"') {
      *rest = entry.substr(i + 1);
      return true;
    } else {
      *name += entry[i];
    }
  }
  return false;
}

// trailing: the characters that follow the entry on its line (the comma of
// the separator when another entry follows).
std::string EntryFor(std::string_view entry, std::string_view charset, std::size_t line_used,
                     std::size_t trailing) {
  std::string name;
  std::string_view rest;
  if (!NeedsEncoding(entry) || !SplitQuotedName(entry, &name, &rest) || !NeedsEncoding(name)) {
    return std::string(entry);
  }
  std::string out = EncodeWords(name, WordCharset(charset), line_used);
  // The address counts toward the line as much as the words do: where it
  // would carry the line past 78, the blank before it becomes a fold.
  const std::size_t fold = out.rfind("\r\n");
  const std::size_t used = fold == std::string::npos ? line_used + out.size() : out.size() - (fold + 2);
  if (used + rest.size() + trailing > kFoldAt && !rest.empty() && rest.front() == ' ') out += "\r\n";
  out += rest;
  return out;
}

}  // namespace

std::string HeaderTextFor(std::string_view text, std::string_view charset, std::size_t line_used) {
  if (!NeedsEncoding(text)) return std::string(text);
  return EncodeWords(text, WordCharset(charset), line_used);
}

std::string AddressListFor(std::string_view list, std::string_view charset, std::size_t line_used) {
  if (!NeedsEncoding(list)) return std::string(list);
  std::string out;
  std::size_t used = line_used;
  for (;;) {
    const std::size_t separator = list.find(kListSeparator);
    out += EntryFor(list.substr(0, separator), charset, used, separator == std::string_view::npos ? 0 : 1);
    if (separator == std::string_view::npos) break;
    out += kListSeparator;
    list.remove_prefix(separator + kListSeparator.size());
    used = kListSeparator.size() - 3;  // the indent of the continuation line
  }
  return out;
}

std::string NameParamsFor(std::string_view param, std::string_view name, std::string_view charset,
                          std::size_t line_used) {
  const std::string words_charset = WordCharset(charset);
  std::string out(param);
  out += "=\"";
  out += EncodeWords(name, words_charset, line_used + out.size());
  out += '"';
  out += ExtendedParam(param, name, words_charset);
  return out;
}

}  // namespace wrenmail
