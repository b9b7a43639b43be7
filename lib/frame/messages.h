// The last message: one coded text per thread. The first message
// set after a clearing wins, so layers report from the inside out without
// coordinating: a socket error stays even when the login then asks for E2104.
#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>

#include "message.h"
#include "message_codes.h"

namespace wrenmail {

// The format stored at (table, index), or nullptr for an empty slot.
const char* MessageFormat(int table, int index);

// Sets the last message unless one is already set; the arguments are those
// of the message's format, which the compiler checks. String arguments must
// not be null.
void SetLastMsgFormatted(Message message, ...);

template <class... Args>
void SetLastMsg(CheckedMessage<std::type_identity_t<Args>...> checked, Args... args) {
  SetLastMsgFormatted(checked.message, args...);
}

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
