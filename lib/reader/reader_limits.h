// Bounds that keep the reader's memory and stack independent of the mail it
// is given; none of them is reached by a well-formed message.
#pragma once

#include <cstddef>

namespace wrenmail {

// Header text kept in memory for parsing, per message or part header.
inline constexpr size_t kHeaderHoldLimit = 256 * 1024;

// What the scan keeps of a line without an end in sight: it only compares
// lines with delimiters, which are far shorter.
inline constexpr size_t kScanHoldLimit = 64 * 1024;

// Multipart parts inside multipart parts: deeper ones are kept as opaque
// parts, so a hostile message cannot exhaust the stack.
inline constexpr int kMaxNestingDepth = 64;

}  // namespace wrenmail
