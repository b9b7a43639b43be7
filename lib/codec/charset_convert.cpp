#include "codec/charset_convert.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "frame/messages.h"

namespace wrenmail {
namespace {

char LowerByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names mail programs write that iconv spells differently, or that stand for
// a larger set in practice: mail labelled gb2312 or ks_c_5601-1987 routinely
// carries characters of the extensions.
struct Alias {
  const char* mime;
  const char* iconv;
};
constexpr Alias kAliases[] = {
    {"gb2312", "GB18030"},          {"gbk", "GB18030"},     {"x-gbk", "GB18030"},
    {"ks_c_5601-1987", "CP949"},    {"euc-kr", "CP949"},    {"x-sjis", "SHIFT_JIS"},
    {"shift-jis", "SHIFT_JIS"},     {"utf8", "UTF-8"},      {"ascii", "US-ASCII"},
    {"unicode-1-1-utf-7", "UTF-7"}, {"x-unknown", ""},      {"unknown-8bit", ""},
};

// The iconv name for a MIME name; empty for a name that must not reach
// iconv (iconv takes "//" suffixes as conversion flags, and a charset token
// never holds a slash anyway).
std::string IconvName(std::string_view charset) {
  std::string lower;
  for (char c : charset) lower += LowerByte(c);
  for (const Alias& alias : kAliases) {
    if (lower == alias.mime) return alias.iconv;
  }
  if (lower.empty() || lower.size() > 40 || lower.find_first_of("/, \t\r\n") != std::string::npos) return {};
  return lower;
}

class Converter {
 public:
  explicit Converter(const std::string& from)
      : cd_(from.empty() ? reinterpret_cast<iconv_t>(-1) : iconv_open("UTF-8", from.c_str())) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  bool Run(std::string_view bytes, std::string* out) {
    std::string result;
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    char block[256];
    for (;;) {
      char* to = block;
      std::size_t to_left = sizeof block;
      const std::size_t done = in_left > 0 ? iconv(cd_, &in, &in_left, &to, &to_left)
                                           : iconv(cd_, nullptr, nullptr, &to, &to_left);
      const int error = errno;
      result.append(block, static_cast<std::size_t>(to - block));
      if (done != static_cast<std::size_t>(-1)) {
        if (in_left == 0 && to != block) continue;  // flushing a shift state may take more room
        if (in_left == 0) break;
        continue;
      }
      if (error != E2BIG) return false;  // EILSEQ or EINVAL: not a whole valid text
    }
    out->append(result);
    return true;
  }

 private:
  iconv_t cd_;
};

// Length of the UTF-8 sequence a lead byte starts, 0 for a byte that starts
// none.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Length of the valid sequence at text[at], 0 when none starts there
// (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF).
std::size_t ValidSequenceAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const std::size_t length = SequenceLength(byte(at));
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  }
  const unsigned char lead = byte(at);
  const unsigned char second = length > 1 ? byte(at + 1) : 0;
  if (lead == 0xE0 && second < 0xA0) return 0;
  if (lead == 0xED && second > 0x9F) return 0;
  if (lead == 0xF0 && second < 0x90) return 0;
  if (lead == 0xF4 && second > 0x8F) return 0;
  return length;
}

// text with every NUL byte replaced by U+FFFD.
std::string NulsReplaced(std::string_view text) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t nul = text.find('\0', at);
    out.append(text.substr(at, nul == std::string_view::npos ? std::string_view::npos : nul - at));
    if (nul == std::string_view::npos) break;
    out.append(kReplacement);
    at = nul + 1;
  }
  return out;
}

}  // namespace

bool ConvertToUtf8(std::string_view charset, std::string_view bytes, std::string* out) {
  const std::string name = IconvName(charset);
  if (name == "utf-8") {
    // The common case needs no converter, only a check.
    if (!IsValidUtf8(bytes)) return false;
    out->append(bytes);
    return true;
  }
  Converter converter(name);
  if (!converter.ok()) return false;
  const std::size_t before = out->size();
  if (!converter.Run(bytes, out)) return false;
  // iconv's UTF-8 is valid by construction; a check costs little and keeps
  // the promise whatever module answered.
  if (!IsValidUtf8(std::string_view(*out).substr(before))) {
    out->resize(before);
    return false;
  }
  return true;
}

bool KnownCharset(std::string_view charset) {
  const std::string name = IconvName(charset);
  if (name == "utf-8") return true;
  return Converter(name).ok();
}

std::vector<std::size_t> CharacterLengths(std::string_view charset, std::string_view text) {
  std::vector<std::size_t> lengths;
  const std::string name = IconvName(charset);
  if (name == "utf-8") {
    for (std::size_t at = 0; at < text.size();) {
      std::size_t length = ValidSequenceAt(text, at);
      if (length == 0) length = 1;
      lengths.push_back(length);
      at += length;
    }
    return lengths;
  }
  iconv_t cd = name.empty() ? reinterpret_cast<iconv_t>(-1) : iconv_open("UTF-32LE", name.c_str());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    // No charset iconv knows has characters longer than four bytes; a
    // character is the shortest piece that converts on its own.
    for (std::size_t k = 1; cd != reinterpret_cast<iconv_t>(-1) && k <= 4 && at + k <= text.size(); ++k) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      char* in = const_cast<char*>(text.data() + at);
      std::size_t in_left = k;
      char block[32];
      char* to = block;
      std::size_t to_left = sizeof block;
      if (iconv(cd, &in, &in_left, &to, &to_left) != static_cast<std::size_t>(-1)) {
        length = k;
        break;
      }
      if (errno != EINVAL) break;
    }
    lengths.push_back(length);
    at += length;
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return lengths;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = ValidSequenceAt(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::size_t Utf8CutLength(std::string_view text, std::size_t limit) {
  std::size_t cut = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = ValidSequenceAt(text, at);
    if (length == 0) length = 1;
    if (at + length > limit) break;
    at += length;
    cut = at;
  }
  return cut;
}

int CopyOutUtf8(std::string_view raw, char* buffer, int size) {
  if (buffer == nullptr || size < 1) return -1;
  // A NUL the text decoded to would end the caller's string early and hide
  // the rest ("report%00.exe" read as "report"); the caller sees that a
  // character was there instead.
  std::string replaced;
  std::string_view text = raw;
  if (raw.find('\0') != std::string_view::npos) {
    replaced = NulsReplaced(raw);
    text = replaced;
  }
  const std::size_t fit = Utf8CutLength(text, static_cast<std::size_t>(size - 1));
  const int left_out = CopyOut(text.substr(0, fit), buffer, size);
  return left_out < 0 ? left_out : static_cast<int>(text.size() - fit);
}

}  // namespace wrenmail
