#include "smtp/address_parser.h"

#include <string_view>
#include <utility>

namespace wrenmail {
namespace {

enum CharClass { kQuote = 0, kOther = 1, kComma = 2, kBlank = 3, kEnd = 4 };

// Row: current state; a positive entry is the next state, a negative one
// ends the scan with that final state.
//   state 0 before a token, 1 inside quotes, 2 inside an address,
//   3 after the closing quote, 4 after a comma.
constexpr int kTransitions[5][5] = {
    //  quote  other  comma  blank   end
    {1, 2, 4, 0, -1},                   // 0
    {3, 1, 1, 1, -1},                   // 1
    {1, 2, -100, 2, -100},              // 2
    {-200, -200, -200, -200, -200},     // 3
    {-313, -313, -313, -313, -200},     // 4
};

CharClass ClassOf(char c) {
  switch (c) {
    case '"': return kQuote;
    case ',': return kComma;
    case ' ': return kBlank;
    default: return kOther;
  }
}

std::string Bracketed(const std::string& token) {
  return token.rfind('<', 0) == 0 ? token : "<" + token + ">";
}

// RFC 5322 atext, the blank between words, "." (obs-phrase, as in "Ann Q.
// Other", which mail programs write unquoted) and bytes above 127 (a name
// in UTF-8, sent as encoded words).
bool IsPhraseChar(char c) {
  if (static_cast<unsigned char>(c) >= 0x80) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  static constexpr std::string_view kMarks = "!#$%&'*+-/=?^_`{|}~ .";
  return kMarks.find(c) != std::string_view::npos;
}

enum class AngleForm {
  kNone,      // no angle address after other text: the token is the address
  kPhrase,    // an unquoted display name and an angle address
  kMalformed, // text before an angle address that is no display name
};

// "Ann Other <ann@example.test>", the form mail programs show and copy: the
// token holds the display name and the angle address, blanks included.
AngleForm SplitAngleForm(std::string_view token, std::string_view* phrase, std::string_view* angle) {
  const std::size_t last = token.find_last_not_of(' ');
  if (last == std::string_view::npos || token[last] != '>') return AngleForm::kNone;
  const std::size_t open = token.rfind('<', last);
  if (open == std::string_view::npos || open == 0) return AngleForm::kNone;
  *angle = token.substr(open, last + 1 - open);
  if (angle->substr(1, angle->size() - 2).find_first_of("<>") != std::string_view::npos) {
    return AngleForm::kMalformed;
  }
  std::string_view name = token.substr(0, open);
  name.remove_suffix(name.size() - (name.find_last_not_of(' ') + 1));
  for (char c : name) {
    if (!IsPhraseChar(c)) return AngleForm::kMalformed;
  }
  *phrase = name;
  return AngleForm::kPhrase;
}

}  // namespace

void AddressParser::SetInput(std::string text) {
  input_ = std::move(text);
  position_ = 0;
  length_ = input_.size();
}

int AddressParser::NextToken() {
  token_.clear();
  int state = 0;
  for (;;) {
    const CharClass kind = position_ < length_ ? ClassOf(input_[position_]) : kEnd;
    state = kTransitions[state][kind];
    if (state < 0) break;  // the character that ended the scan stays unread
    if (state > 0) token_ += input_[position_];  // blanks before a token are skipped
    ++position_;
  }
  last_state_ = state;
  return state;
}

int AddressParser::NextAddress() {
  int r = NextToken();
  if (r == kQuotedEnd) {  // a display name came first
    header_form_ = token_;
    r = NextToken();
    if (r != kAddressEnd) {
      header_form_.clear();
      return -1;
    }
    address_ = Bracketed(token_);
    header_form_ += " " + address_;
  } else {
    std::string_view phrase;
    std::string_view angle;
    const AngleForm form = r == kAddressEnd ? SplitAngleForm(token_, &phrase, &angle) : AngleForm::kNone;
    if (r != kAddressEnd || form == AngleForm::kMalformed) {
      address_.clear();
      header_form_.clear();
      return -1;
    }
    if (form == AngleForm::kPhrase) {
      // Written as a quoted string: the header line then reads the same to
      // every parser, and a name that is not ASCII becomes encoded words.
      address_ = std::string(angle);
      header_form_ = "\"" + std::string(phrase) + "\" " + address_;
    } else {
      address_ = Bracketed(token_);
      header_form_ = address_;
    }
  }
  r = NextToken();  // nothing more, or a comma and a further address
  return r == kEndOfInput || r == kMoreFollows ? 0 : -1;
}

}  // namespace wrenmail
