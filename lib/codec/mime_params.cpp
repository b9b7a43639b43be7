/*
 * Reads one named parameter out of a MIME parameter list, and writes non-ASCII text back as an RFC
 * 2231 extended parameter. EachParam splits the text into attribute and raw value pairs in one
 * pass. ReadParam keeps the first plain, starred and numbered form of the wanted name. It then
 * joins and percent-decodes the extended form and converts it to UTF-8 with the charset from its
 * head. ExtendedParam escapes the text one character at a time and folds it into numbered sections
 * when a single line would pass 78 characters.
 */
#include "codec/mime_params.h"

#include <map>
#include <vector>

#include "codec/charset_convert.h"
#include "codec/hex_digits.h"

namespace wrenmail {
namespace {

constexpr std::size_t kNone = std::string_view::npos;
// More sections than this are not a file name but an attack on memory.
constexpr int kSectionLimit = 100;
constexpr std::size_t kLineLimit = 78;

// Only ASCII letters change, so bytes above 127 in an attribute stay as they are.
char LowerByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string_view text) {
  std::string out;
  for (char c : text) out += LowerByte(c);
  return out;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// "%41" becomes "A"; a "%" without two hexadecimal digits after it, as in "%zz" or a "%4" that
// ends the text, is kept along with what follows.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// value is the quoted string with its quotes and line ends removed, or the trimmed token.
struct RawParam {
  std::string value;
  bool quoted = false;
};

// Every parameter of the text, in one pass by index: attribute "=" value,
// the value a quoted string or a token up to ";". In a quoted string a
// backslash escapes only a quote or a backslash: mailers write Windows paths
// (name="C:\Users\x\report.pdf") without doubling their backslashes, and
// reading "\U" as "U" would glue the folders into the file's name.
template <class Visit>
void EachParam(std::string_view params, Visit visit) {
  std::size_t at = 0;
  while (at < params.size()) {
    while (at < params.size() && (IsSpace(params[at]) || params[at] == ';')) ++at;
    const std::size_t equals = params.find_first_of("=;", at);
    if (equals == kNone) return;
    // An attribute with no "=" before the next ";" is skipped without a value, so in "foo; name=x"
    // the name is still reached.
    if (params[equals] == ';') {
      at = equals + 1;
      continue;
    }
    const std::string_view attribute = Trimmed(params.substr(at, equals - at));
    at = equals + 1;
    while (at < params.size() && IsSpace(params[at])) ++at;
    RawParam raw;
    if (at < params.size() && params[at] == '"') {
      raw.quoted = true;
      ++at;
      while (at < params.size() && params[at] != '"') {
        if (params[at] == '\\' && at + 1 < params.size() && (params[at + 1] == '"' || params[at + 1] == '\\')) ++at;
        // A CR or LF inside the quotes is part of a fold, so it is dropped and a folded quoted
        // value reads as one line.
        if (params[at] != '\r' && params[at] != '\n') raw.value += params[at];
        ++at;
      }
      // With an unterminated quote, at has already run to the end; this steps one past it, which
      // the guard on the next line keeps out of find.
      ++at;  // the closing quote
      // Anything between the closing quote and the next ";" is ignored.
      const std::size_t semicolon = params.find(';', at < params.size() ? at : params.size());
      at = semicolon == kNone ? params.size() : semicolon;
    } else {
      const std::size_t semicolon = params.find(';', at);
      const std::size_t end = semicolon == kNone ? params.size() : semicolon;
      raw.value = std::string(Trimmed(params.substr(at, end - at)));
      at = end;
    }
    visit(attribute, raw);
  }
}

}  // namespace

ParamValue ReadParam(std::string_view params, std::string_view name) {
  ParamValue result;
  const std::string wanted = Lower(name);
  std::string single;  // name*=
  bool have_single = false;
  std::map<int, std::pair<bool, std::string>> sections;  // number: encoded?, value
  EachParam(params, [&](std::string_view attribute, const RawParam& raw) {
    const std::string lower = Lower(attribute);
    // The match is on a prefix: for "name", the attributes "name", "name*" and "name*0*" go on,
    // while "names" leaves a rest that none of the branches take.
    if (lower.compare(0, wanted.size(), wanted) != 0) return;
    const std::string_view rest = std::string_view(lower).substr(wanted.size());
    // For each form the first occurrence wins, and a repeat is ignored.
    if (rest.empty()) {
      if (!result.found) {
        result.found = true;
        result.quoted = raw.quoted;
        result.text = raw.value;
      }
    } else if (rest == "*") {
      if (!have_single) single = raw.value;
      have_single = true;
    } else if (rest.size() >= 2 && rest[0] == '*') {
      std::string_view number = rest.substr(1);
      const bool encoded = number.back() == '*';
      if (encoded) number.remove_suffix(1);
      // A section number must have one to three digits and no leading zero, so "name*01" and
      // "name*1000" are dropped; kSectionLimit then keeps only 0 to 99.
      if (number.empty() || number.size() > 3 || (number.size() > 1 && number[0] == '0')) return;
      int n = 0;
      for (char c : number) {
        if (c < '0' || c > '9') return;
        n = n * 10 + (c - '0');
      }
      if (n < kSectionLimit && sections.count(n) == 0) sections[n] = {encoded, raw.value};
    }
  });

  // charset "'" language "'" value; without both quotes the whole is the value.
  std::string charset;
  // "UTF-8'en'a%20b" gives charset "UTF-8" and value "a%20b", while "a%20b" alone leaves the
  // charset empty.
  const auto split_head = [&charset](std::string_view value) {
    const std::size_t q1 = value.find('\'');
    const std::size_t q2 = q1 == kNone ? kNone : value.find('\'', q1 + 1);
    if (q2 == kNone) return value;
    charset = std::string(value.substr(0, q1));
    return value.substr(q2 + 1);
  };
  std::string bytes;
  std::string written;
  // A name* form takes precedence over a continuation of the same name.
  if (have_single) {
    written = single;
    bytes = PercentDecoded(split_head(single));
  } else if (sections.count(0) != 0) {
    // Joining stops at the first missing number: with sections 0, 1 and 3, only 0 and 1 are
    // joined.
    for (int n = 0; sections.count(n) != 0; ++n) {
      const auto& [encoded, value] = sections[n];
      written += value;
      // Only section 0 carries charset and language.
      if (n == 0 && encoded) {
        bytes += PercentDecoded(split_head(value));
      } else {
        bytes += encoded ? PercentDecoded(value) : value;
      }
    }
  } else {
    return result;
  }
  result.extended = true;
  // Without a charset (section 0 not encoded, or fewer than two quotes) no conversion is tried.
  if (!charset.empty() && ConvertToUtf8(charset, bytes, &result.utf8)) return result;
  // written keeps the charset head and the percent escapes, so the caller then sees the value
  // exactly as it stood.
  result.utf8 = IsValidUtf8(bytes) ? bytes : written;
  return result;
}

std::string ExtendedParam(std::string_view name, std::string_view text, std::string_view charset) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // RFC 5987 attr-char: what may stand for itself in an extended value.
  const auto plain = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != kNone;
  };
  // Each piece holds the escapes of one whole character, so sections are cut between characters
  // and never inside one.
  const std::vector<std::size_t> lengths = CharacterLengths(charset, text);
  std::vector<std::string> pieces;  // one per character, already encoded
  std::size_t at = 0;
  for (std::size_t length : lengths) {
    std::string piece;
    for (char c : text.substr(at, length)) {
      const auto u = static_cast<unsigned char>(c);
      if (plain(u)) {
        piece += c;
      } else {
        // Any byte outside attr-char becomes "%" and two uppercase digits: a blank gives "%20",
        // and the bytes C3 A9 give "%C3%A9".
        piece += '%';
        piece += kHex[u >> 4];
        piece += kHex[u & 15];
      }
    }
    pieces.push_back(std::move(piece));
    at += length;
  }
  const std::string head = std::string(charset) + "''";
  std::size_t total = head.size();
  for (const std::string& piece : pieces) total += piece.size();
  // " name*=" value ";" on one folded line when it fits.
  if (1 + name.size() + 2 + total + 1 <= kLineLimit) {
    std::string out = ";\r\n ";
    out.append(name).append("*=").append(head);
    for (const std::string& piece : pieces) out += piece;
    return out;
  }
  std::string out;
  std::size_t next = 0;
  for (int section = 0; next < pieces.size(); ++section) {
    std::string line = " ";
    line.append(name).append("*").append(std::to_string(section)).append("*=");
    // Only section 0 carries the charset head, which is where ReadParam looks for it.
    if (section == 0) line += head;
    std::size_t taken = 0;
    // Each line takes at least one piece, so a piece longer than the room left still gets a
    // section of its own and the loop always advances.
    while (next < pieces.size() && (taken == 0 || line.size() + pieces[next].size() + 1 <= kLineLimit)) {
      line += pieces[next++];
      ++taken;
    }
    out.append(";\r\n").append(line);
  }
  return out;
}

}  // namespace wrenmail
