#include "codec/encoded_words.h"

#include <vector>

#include "codec/base64_codec.h"
#include "codec/charset_convert.h"
#include "codec/hex_digits.h"

namespace wrenmail {
namespace {

constexpr std::size_t kNone = std::string_view::npos;
// RFC 2047 section 2 limits a word to 75 characters; mailers write longer
// ones, so reading allows more, but a charset name is never this long.
constexpr std::size_t kCharsetRoom = 64;
constexpr std::size_t kWordLimit = 75;
constexpr std::size_t kLineLimit = 78;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char LowerByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerByte(a[i]) != LowerByte(b[i])) return false;
  }
  return true;
}

// RFC 2045 token characters less "?", which ends the charset.
bool IsCharsetChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u <= 32 || u >= 127) return false;
  return std::string_view("()<>@,;:\\\"/[]?=").find(c) == kNone;
}

// Q (section 4.2): "_" is a blank, "=XX" a byte; anything else, a stray "="
// included, stands for itself, as mail readers are lenient here.
std::string DecodeQ(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_') {
      out += ' ';
    } else if (text[i] == '=' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
               HexDigitValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// B (section 4.1); missing padding is forgiven, any other fault is not.
// The text is walked forward only and left at its first fault: a failed
// word's payload may hold the starts of the words after it, and looking at
// it from its far end at every start would cost the header's length
// squared.
bool DecodeB(std::string_view text, std::string* out) {
  std::size_t end = 0;
  while (end < text.size() && Base64Codec::AlphabetValue(static_cast<unsigned char>(text[end])) >= 0) ++end;
  std::size_t pads = 0;
  while (end + pads < text.size() && pads <= 2 && text[end + pads] == '=') ++pads;
  if (end + pads != text.size() || pads > 2 || end % 4 == 1) return false;
  unsigned bits = 0;
  int held = 0;
  for (std::size_t i = 0; i < end; ++i) {
    bits = (bits << 6) | static_cast<unsigned>(Base64Codec::AlphabetValue(static_cast<unsigned char>(text[i])));
    held += 6;
    if (held >= 8) {
      held -= 8;
      out->push_back(static_cast<char>((bits >> held) & 0xFF));
    }
  }
  return true;
}

struct Word {
  std::string_view original;  // the whole word as it stands
  std::string_view charset;   // without an RFC 2231 language suffix
  std::string bytes;          // the decoded payload
  std::string_view space;     // the white space before it, when it follows a word
};

// Finds encoded words left to right in one pass: the positions of the next
// "?=" and the next white space are kept, so hostile text full of "=?"
// costs no more than plain text.
class WordScanner {
 public:
  explicit WordScanner(std::string_view text) : text_(text) {}

  // The word starting at at, or false.
  bool WordAt(std::size_t at, Word* word) {
    if (text_.compare(at, 2, "=?") != 0) return false;
    std::size_t i = at + 2;
    const std::size_t charset_start = i;
    while (i < text_.size() && i - charset_start <= kCharsetRoom && IsCharsetChar(text_[i])) ++i;
    if (i == charset_start || i - charset_start > kCharsetRoom || i + 3 > text_.size() || text_[i] != '?') {
      return false;
    }
    std::string_view charset = text_.substr(charset_start, i - charset_start);
    // Everything that can refuse the word without its payload is asked
    // first: Q never refuses a payload, so once it is decoded the word
    // stands and the scan moves past it.
    const std::size_t star = charset.find('*');
    if (star != kNone) charset = charset.substr(0, star);
    if (charset.empty()) return false;
    const char method = LowerByte(text_[i + 1]);
    if ((method != 'b' && method != 'q') || text_[i + 2] != '?') return false;
    const std::size_t payload = i + 3;
    const std::size_t close = NextClose(payload);
    if (close == kNone || NextSpace(payload) < close) return false;
    const std::string_view encoded = text_.substr(payload, close - payload);
    word->bytes.clear();
    if (method == 'q') {
      word->bytes = DecodeQ(encoded);
    } else if (!DecodeB(encoded, &word->bytes)) {
      return false;
    }
    word->charset = charset;
    word->original = text_.substr(at, close + 2 - at);
    return true;
  }

 private:
  std::size_t NextClose(std::size_t from) {
    if (close_ == kNone && close_from_ != kNone && close_from_ <= from) return kNone;
    if (close_ == kNone || close_ < from) {
      close_ = text_.find("?=", from);
      close_from_ = from;
    }
    return close_;
  }
  std::size_t NextSpace(std::size_t from) {
    if (space_ != kNone && space_ >= from) return space_;
    if (space_ == kNone && space_from_ != kNone && space_from_ <= from) return kNone;
    space_ = text_.find_first_of(" \t", from);
    space_from_ = from;
    return space_;
  }

  std::string_view text_;
  std::size_t close_ = kNone;
  std::size_t close_from_ = kNone;
  std::size_t space_ = kNone;
  std::size_t space_from_ = kNone;
};

// A run of words with only white space between them, written out: words of
// one charset are converted together, a group that fails word by word, and a
// word that cannot be converted is kept with the space before it.
void FlushRun(std::vector<Word>& run, std::string* out) {
  std::vector<std::string> decoded(run.size());
  std::vector<bool> ok(run.size(), false);
  for (std::size_t first = 0; first < run.size();) {
    std::size_t end = first + 1;
    while (end < run.size() && SameNoCase(run[end].charset, run[first].charset)) ++end;
    std::string joined;
    for (std::size_t i = first; i < end; ++i) joined += run[i].bytes;
    std::string text;
    if (ConvertToUtf8(run[first].charset, joined, &text)) {
      decoded[first] = std::move(text);
      for (std::size_t i = first; i < end; ++i) ok[i] = true;
    } else {
      for (std::size_t i = first; i < end; ++i) ok[i] = ConvertToUtf8(run[i].charset, run[i].bytes, &decoded[i]);
    }
    first = end;
  }
  for (std::size_t i = 0; i < run.size(); ++i) {
    if (i > 0 && (!ok[i] || !ok[i - 1])) out->append(run[i].space);
    if (ok[i]) {
      out->append(decoded[i]);
    } else {
      out->append(run[i].original);
    }
  }
  run.clear();
}

// Folds undone (RFC 5322 section 2.2.3: the line end goes, the white space
// after it stays); a line end without white space after it goes as well.
std::string Unfolded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n') out += c;
  }
  return out;
}

// The end of the quoted string opening at at, just past its closing quote,
// or kNone when it never closes: a lone quote is only a character.
std::size_t QuotedEnd(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return kNone;
}

bool IsQSafe(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!' ||
         c == '*' || c == '+' || c == '-' || c == '/';
}

std::size_t QLength(std::string_view bytes) {
  std::size_t length = 0;
  for (char c : bytes) length += IsQSafe(static_cast<unsigned char>(c)) || c == ' ' ? 1 : 3;
  return length;
}

std::size_t BLength(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

void AppendQ(std::string_view bytes, std::string* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (c == ' ') {
      *out += '_';
    } else if (IsQSafe(u)) {
      *out += c;
    } else {
      *out += '=';
      *out += kHex[u >> 4];
      *out += kHex[u & 15];
    }
  }
}

}  // namespace

std::string DecodeHeaderText(std::string_view raw) {
  const std::string text = Unfolded(raw);
  const std::string_view view = text;
  std::string out;
  out.reserve(text.size());
  WordScanner scanner(view);
  std::vector<Word> run;
  std::size_t pending_space = kNone;  // start of blanks after the last word of the run
  // Once a quote is found that never closes, the rest of the text holds no
  // quoted string worth a search; asking again at every quote would make
  // hostile text cost its length squared.
  bool quotes_close = true;
  for (std::size_t at = 0; at < view.size();) {
    Word word;
    if (view[at] == '=' && scanner.WordAt(at, &word)) {
      if (!run.empty() && pending_space != kNone) word.space = view.substr(pending_space, at - pending_space);
      pending_space = kNone;
      at += word.original.size();
      run.push_back(std::move(word));
      continue;
    }
    if (IsBlank(view[at]) && !run.empty()) {
      if (pending_space == kNone) pending_space = at;
      ++at;
      continue;
    }
    // Anything else ends the run; the blanks held back belong to the text.
    if (!run.empty()) {
      FlushRun(run, &out);
      if (pending_space != kNone) out.append(view.substr(pending_space, at - pending_space));
      pending_space = kNone;
    }
    if (view[at] == '"' && quotes_close) {
      const std::size_t end = QuotedEnd(view, at);
      quotes_close = end != kNone;
      if (end != kNone) {
        out.append(view.substr(at, end - at));
        at = end;
        continue;
      }
    }
    out += view[at];
    ++at;
  }
  if (!run.empty()) {
    FlushRun(run, &out);
    if (pending_space != kNone) out.append(view.substr(pending_space));
  }
  return out;
}

bool NeedsEncoding(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > 127) return true;
  }
  return false;
}

std::string WordCharset(std::string_view message_charset) {
  if (message_charset.empty() || SameNoCase(message_charset, "us-ascii") || SameNoCase(message_charset, "ascii")) {
    return "UTF-8";
  }
  return std::string(message_charset);
}

std::string EncodeWords(std::string_view text, std::string_view charset, std::size_t line_used) {
  const bool use_q = QLength(text) <= BLength(text.size());
  const std::size_t frame = charset.size() + 7;  // "=?" charset "?Q?" ... "?="
  // A word squeezed into the end of a line would carry a character or two;
  // below this much room for text the word starts a new line.
  const std::size_t least = frame + 12;
  const std::vector<std::size_t> lengths = CharacterLengths(charset, text);
  std::string out;
  std::size_t line = line_used;
  std::size_t at = 0;
  for (std::size_t next = 0; next < lengths.size();) {
    std::size_t start = out.empty() ? line : line + 1;
    if (kLineLimit < start + least && line > 1) {
      out += "\r\n";
      line = 0;
      start = 1;
    } else if (!out.empty()) {
      out += ' ';
    }
    const std::size_t fits = kLineLimit > start ? kLineLimit - start : 0;
    const std::size_t width = fits < kWordLimit ? fits : kWordLimit;
    const std::size_t room = width > frame + 4 ? width - frame : 4;
    // As many whole characters as the word has room for, at least one.
    std::size_t take = 0;
    std::size_t count = 0;
    while (next + count < lengths.size()) {
      const std::size_t more = take + lengths[next + count];
      const std::string_view piece = text.substr(at, more);
      const std::size_t encoded = use_q ? QLength(piece) : BLength(piece.size());
      if (encoded > room && count > 0) break;
      take = more;
      ++count;
      if (encoded > room) break;
    }
    std::string word = "=?";
    word.append(charset).append(use_q ? "?Q?" : "?B?");
    if (use_q) {
      AppendQ(text.substr(at, take), &word);
    } else {
      word += Base64Codec::EncodeText(text.substr(at, take));
    }
    word += "?=";
    if (line == 0) out += ' ';
    line = start;
    out += word;
    line += word.size();
    at += take;
    next += count;
  }
  return out;
}

}  // namespace wrenmail
