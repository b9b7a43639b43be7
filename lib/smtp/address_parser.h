// Splits a caller's recipient text into addresses: addresses separated by
// commas, each optionally preceded by a display name, quoted or (before an
// angle address) a plain phrase. A small state machine over four character
// classes; validation is only this syntax, the server decides about the
// addresses themselves.
#pragma once

#include <string>

namespace wrenmail {

class AddressParser {
 public:
  // Final states of NextToken.
  static constexpr int kEndOfInput = -1;     // nothing found, or a quote never closed
  static constexpr int kAddressEnd = -100;   // an address ended by a comma or the end
  static constexpr int kQuotedEnd = -200;    // a quoted text ended (or a lone comma)
  static constexpr int kMoreFollows = -313;  // a comma followed by more text

  void SetInput(std::string text);
  bool AtEnd() const { return position_ >= length_; }
  int NextToken();
  // 0 when address() and headerForm() hold the next recipient, else -1.
  int NextAddress();

  const std::string& token() const { return token_; }
  const std::string& address() const { return address_; }
  const std::string& headerForm() const { return header_form_; }
  int lastState() const { return last_state_; }

 private:
  std::string input_;
  std::string token_;
  std::string address_;      // in angle brackets
  std::string header_form_;  // as it goes into a To or CC line
  int last_state_ = 0;
  size_t position_ = 0;
  size_t length_ = 0;
};

}  // namespace wrenmail
