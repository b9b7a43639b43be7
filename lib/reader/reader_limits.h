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

// Raw bytes of a part read from the file at a time while its content is
// read or saved: few reads for a large part, little memory for any.
inline constexpr int kPartReadChunk = 64 * 1024;

// Multipart parts inside multipart parts: deeper ones are kept as opaque
// parts, so a hostile message cannot exhaust the stack.
inline constexpr int kMaxNestingDepth = 64;

// Records in the part table. Each costs a few hundred bytes, so without a
// bound a message of empty parts (a delimiter line is a few bytes) would
// cost a hundred times its size in memory: 2,000,000 parts in 14 MB held
// almost 1 GB. Real mail has tens of parts, rarely hundreds. Beyond the
// limit the scan does not fail, since the parts before it are still worth
// reading: the last part takes the rest of the message as its body, so no
// byte of it is lost, only no longer split at the delimiter lines in it.
inline constexpr size_t kMaxParts = 10000;

}  // namespace wrenmail
