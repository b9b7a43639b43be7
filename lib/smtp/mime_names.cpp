/*
 * Checks the charset and transfer-encoding names a caller supplies before they reach header lines.
 * The checks set nothing themselves; RefuseMimeName is what records E2004 when a name is refused.
 */
#include "smtp/mime_names.h"

#include <cstddef>

#include "frame/messages.h"

namespace wrenmail {
namespace {

// RFC 2978, 2.3: registered names are at most 40 characters. A longer label
// would also leave too little of an encoded word's 75 characters for text.
constexpr std::size_t kMaxCharsetName = 40;

bool IsCharsetChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  static constexpr std::string_view kMarks = "!#$%&'+-^_`{}~";
  return kMarks.find(c) != std::string_view::npos;
}

// Folds only the capital letters of a to lower case, so b must already be lower case. Every name
// IsKnownEncoding passes is, so "Base64" matches "base64".
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

}  // namespace

bool IsCharsetName(std::string_view name) {
  if (name.empty() || name.size() > kMaxCharsetName) return false;
  for (char c : name) {
    if (!IsCharsetChar(c)) return false;
  }
  return true;
}

bool IsKnownEncoding(std::string_view name) {
  for (std::string_view known : {"7bit", "8bit", "binary", "quoted-printable", "base64"}) {
    if (SameLetters(name, known)) return true;
  }
  return false;
}

// Returns true to mean refused, so a caller can refuse and return in one test.
bool RefuseMimeName(bool acceptable, const char* shown) {
  if (acceptable) return false;
  SetLastMsg(kE2004Name, shown);
  return true;
}

}  // namespace wrenmail
