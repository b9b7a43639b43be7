#include "smtp/address_parser.h"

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
    if (r != kAddressEnd) {
      address_.clear();
      header_form_.clear();
      return -1;
    }
    address_ = Bracketed(token_);
    header_form_ = address_;
  }
  r = NextToken();  // nothing more, or a comma and a further address
  return r == kEndOfInput || r == kMoreFollows ? 0 : -1;
}

}  // namespace wrenmail
