// One message of the library's tables, and the check that a report passes
// the arguments its format asks for. A wrong argument is a compile error, not
// a garbled text or a crash in a rarely taken error path.
#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>

namespace wrenmail {

enum MessageTable : int {
  kGeneralTable = 0,   // E20xx / S20xx / I20xx
  kCommandTable = 1,   // E21xx
  kReaderTable = 2,    // E12xx
  kTransferTable = 3,  // E23xx
  kSocketTable = 4,    // E24xx
  kSecureTable = 5,    // E25xx
};

inline constexpr int kMessageEntrySize = 80;

struct Message {
  int table;
  int index;
  const char* format;  // nullptr: a slot no message uses
};

namespace message_check {

// The conversion a format must use for an argument of type T: the library's
// formats only take numbers (%d) and texts (%s).
template <class T>
consteval char ConversionFor() {
  using Plain = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<Plain, int>) {
    return 'd';
  } else if constexpr (std::is_convertible_v<Plain, const char*> ||
                       std::is_convertible_v<const Plain&, std::string_view>) {
    return 's';
  } else {
    return '?';
  }
}

consteval bool IsFlagOrWidth(char c) {
  return c == '-' || c == '+' || c == ' ' || c == '#' || c == '.' || (c >= '0' && c <= '9');
}

}  // namespace message_check

// A message together with the argument types of one report of it. Built only
// at compile time; a mismatch makes the constructor throw, which the compiler
// reports as an error at the call.
template <class... Args>
struct CheckedMessage {
  Message message;

  // NOLINTNEXTLINE(google-explicit-constructor): converts at every report
  consteval CheckedMessage(const Message& checked) : message(checked) {
    constexpr char expected[] = {message_check::ConversionFor<Args>()..., '\0'};
    std::size_t used = 0;
    const char* p = checked.format;
    while (p != nullptr && *p != '\0') {
      if (*p++ != '%') continue;
      if (*p == '%') {
        ++p;
        continue;
      }
      while (message_check::IsFlagOrWidth(*p)) ++p;
      if (used >= sizeof...(Args) || expected[used] != *p) {
        throw "the arguments do not match the message's format";
      }
      ++used;
      ++p;
    }
    if (p != nullptr && used != sizeof...(Args)) throw "the message takes fewer arguments";
  }
};

}  // namespace wrenmail
