// The last message: one coded text for the whole library. The first message
// set after a clearing wins, so layers report from the inside out without
// coordinating: a socket error stays even when the login then asks for E2104.
#pragma once

#include <cstddef>
#include <string_view>

namespace wrenmail {

enum MessageTable : int {
  kGeneralTable = 0,   // E20xx / S20xx / I20xx
  kCommandTable = 1,   // E21xx
  kReaderTable = 2,    // E12xx
  kTransferTable = 3,  // E23xx
  kSocketTable = 4,    // E24xx
};

inline constexpr int kMessageEntrySize = 80;

// The format stored at (table, index), or nullptr for an empty slot.
const char* MessageFormat(int table, int index);

// Sets the last message from a table entry unless one is already set. String
// arguments must not be null.
void SetLastMsg(int table, int index, ...);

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
