// The trace log: one optional text file for the whole library, shared by
// every thread, one whole record per write. While it is off, every writer
// returns after a single test.
#pragma once

#include <cstddef>

namespace wrenmail {

inline constexpr int kSocketTraceBit = 2;

// Operation traces; written when a file is open and the level is non-zero.
void WriteTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Socket-layer traces; written when the level has the socket bit.
void WriteSocketTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Raw bytes as one record, whatever the level, as long as a file is open.
void TraceBytes(const void* bytes, size_t count);
void TraceText(const char* text);

bool TraceOn();

// Opens (or replaces) the trace file as smtp_EnableLog does; -1 when it
// cannot be created, and the trace is then off.
int OpenTrace(const char* file_name, int trace_level);

// Closes the trace file as smtp_DisableLog does; -1 when none was open.
int CloseTrace();

}  // namespace wrenmail
