// The last message: one coded text per thread. The first message
// set after a clearing wins, so layers report from the inside out without
// coordinating: a socket error stays even when the login then asks for E2104.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "message.h"
#include "message_codes.h"

namespace wrenmail {

// The format stored at (table, index), or nullptr for an empty slot.
const char* MessageFormat(int table, int index);

// One argument of a message: a number, or a text with its length. A server's
// words may hold NUL bytes, which a C string would end early, so its reply
// text is passed as a std::string, not as c_str().
class MessageArg {
 public:
  // NOLINTBEGIN(google-explicit-constructor): converts at every report
  MessageArg(int number) : number_(number), is_text_(false) {}
  MessageArg(const char* text) : text_(text != nullptr ? text : "") {}
  MessageArg(const std::string& text) : text_(text) {}
  MessageArg(std::string_view text) : text_(text) {}
  // NOLINTEND(google-explicit-constructor)

  bool is_text() const { return is_text_; }
  std::string_view text() const { return text_; }
  int number() const { return number_; }

 private:
  std::string_view text_;
  int number_ = 0;
  bool is_text_ = true;
};

// Sets the last message unless one is already set. A text argument is cut
// to its conversion's precision, then every control character in it other
// than CR, LF and TAB (and DEL) is shown as "\xNN": the message is printed
// by hosts, and a server's escape sequence must not reach their terminal.
void SetLastMsgFormatted(Message message, const MessageArg* args, std::size_t count);

// The arguments are those of the message's format, which the compiler checks.
template <class... Args>
void SetLastMsg(CheckedMessage<std::type_identity_t<Args>...> checked, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    SetLastMsgFormatted(checked.message, nullptr, 0);
  } else {
    const MessageArg list[] = {MessageArg(args)...};
    SetLastMsgFormatted(checked.message, list, sizeof...(Args));
  }
}

// Host callbacks (the display, the Cancel, a question) may call back into
// the library on the same thread, and every such call clears the last
// message and sets its own. Held around a callback, this puts back the words
// of the call the callback interrupted, so that the outer call ends with its
// own message; inside the callback, each inner call's message is its own.
class KeptLastMsg {
 public:
  KeptLastMsg();
  ~KeptLastMsg();
  KeptLastMsg(const KeptLastMsg&) = delete;
  KeptLastMsg& operator=(const KeptLastMsg&) = delete;

 private:
  std::string kept_;
  int socket_error_ = 0;
};

void ClearLastMsg();
bool HasLastMsg();
std::string_view LastMsg();

// The copy-out rule shared by every function that fills a caller's buffer:
// at most size - 1 characters and a NUL. Returns 0 when everything fitted,
// the number of characters left out otherwise, -1 for a size below 1.
int CopyOut(std::string_view text, char* buffer, int size);

// A null text from a caller counts as empty.
inline const char* TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace wrenmail
