#include "messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "library_state.h"
#include "trace.h"

namespace wrenmail {
namespace {

using MessageEntry = char[kMessageEntrySize];

// Each table is indexed by the last two digits of its codes; an empty entry
// is a slot no message uses.
const MessageEntry kTable0[] = {
    "E2000 There is no opened handle",
    "S2001 internal error: unknown type %d",
    "S2002 %-.80s: unknown mode",
    "S2003 Out of memory",
    "E2004 Line break not allowed in: %-.80s",
    "E2005 Error setting Temp Directory to %-.80s",
    "E2006 %-.80s is not a directory",
    "I2007 Temp Directory is set to %-.80s",
};

const MessageEntry kTable1[] = {
    "E2100 %-.200s",
    "E2101 Error opening DATA channel. %-.80s",
    "E2102 Mail DATA failed. %-.80s",
    "E2103 Command out of sync.",
    "E2104 Error establishing session with mail server",
    "I2105 %-.200s",
    "E2106 Invalid address: %-.80s",
    "E2107 No connection or connection severed.",
};

const MessageEntry kTable2[] = {
    "E1200 Invalid handle",
    "E1201 Syntax: pop3_GetMailSize requires mail message number > 0",
    "E1202 Error opening file: %-.80s",
    "E1203 Error. Incomplete attachment, missing ending boundary",
};

const MessageEntry kTable3[] = {
    "E0300 System error",
    "E2301 Connection Severed by server",
    "W0302 Internal buffer not big enough, reply truncated",
    "E2303 Error sending \"%-.80s\", possible connection severed",
    "I2304 Session closed successfully",
    "E2305 No control connection established",
    "E2306 Error on socket: %-.80s",
    "E2307 Error opening file %-.80s: %-.80s",
    "E2308 Error reading reply. Reply buffer is Empty.",
};

const MessageEntry kTable4[] = {
    "E2400 Error",
    "E2401 Error creating a socket: %-.80s",
    "E2402 Error connecting to %-.80s: %-.80s",
    "E2403 Error invalid socket(%-.80s) connected",
    "E2404 Error getsockname: %-.80s",
    "E2405 Error communicating with SMTP server",
    "E2406 Error setsockopt (reuse address)",
    "E2407 Error listening: %-.80s",
    "E2408 Error accepting DATA IN connection",
    "I2409 Connection closed",
    "E2410 Winsock %d.%d, need winsock.dll version 1.1 and above to run",
    "E2411 Error setsockopt: %-.80s",
    "E2412 Error accept: %-.80s",
    "E2413 Error binding: %-.80s",
    "E2414 Error unknown host: %-.80s",
};

struct TableView {
  const MessageEntry* entries;
  int count;
};

template <int N>
constexpr TableView View(const MessageEntry (&table)[N]) {
  return {table, N};
}

const TableView kTables[] = {View(kTable0), View(kTable1), View(kTable2), View(kTable3),
                             View(kTable4)};

}  // namespace

const char* MessageFormat(int table, int index) {
  if (table < 0 || table >= static_cast<int>(std::size(kTables))) return nullptr;
  const TableView& view = kTables[table];
  if (index < 0 || index >= view.count || view.entries[index][0] == '\0') return nullptr;
  return view.entries[index];
}

void SetLastMsg(int table, int index, ...) {
  LibraryState& state = State();
  if (state.last_msg[0] != '\0') return;
  const char* format = MessageFormat(table, index);
  if (format == nullptr) {
    // A report through a slot that holds no message is our own fault; say so
    // rather than leave the caller with no words at all.
    std::snprintf(state.last_msg, sizeof state.last_msg, MessageFormat(kGeneralTable, 1),
                  table * 100 + index);
  } else {
    va_list args;
    va_start(args, index);
    std::vsnprintf(state.last_msg, sizeof state.last_msg, format, args);
    va_end(args);
  }
  WriteTrace("Set LastMsg: %s\n", state.last_msg);
}

void ClearLastMsg() { State().last_msg[0] = '\0'; }

bool HasLastMsg() { return State().last_msg[0] != '\0'; }

std::string_view LastMsg() { return State().last_msg; }

int CopyOut(std::string_view text, char* buffer, int size) {
  if (size < 1 || buffer == nullptr) return -1;
  const size_t room = static_cast<size_t>(size) - 1;
  const size_t copied = text.size() < room ? text.size() : room;
  std::memcpy(buffer, text.data(), copied);
  buffer[copied] = '\0';
  return static_cast<int>(text.size() - copied);
}

}  // namespace wrenmail
