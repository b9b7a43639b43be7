// Which file names a part may not be saved under although they name a file,
// and how such a name is shown in a message. A part's name comes from
// whoever sent the mail; it lands in directory listings, terminals and file
// dialogs, where some characters do harm of their own.
#pragma once

#include <string>
#include <string_view>

namespace wrenmail {

// Why the base name name (UTF-8; bytes that are not UTF-8 are read one by
// one as Latin-1) must not become a file, or empty when it may:
// - C0 controls and DEL, C1 controls (U+0080 to U+009F: U+009B is CSI, the
//   start of a terminal's escape sequence on many terminals);
// - the bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E,
//   U+2066 to U+2069): "invoice" U+202E "fdp.exe" shows as invoiceexe.pdf;
// - the line and paragraph separators U+2028 and U+2029, which break a name
//   over two lines in a listing.
std::string UnsafeNameReason(std::string_view name);

// name for a message: the characters above shown as "\xNN" (bytes) or
// "\uNNNN" (code points), at most limit bytes and never cut inside a
// UTF-8 character, so a message never carries what it refuses.
std::string PrintableName(std::string_view name, std::size_t limit);

}  // namespace wrenmail
