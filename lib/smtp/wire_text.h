// Message data as it goes into the temporary files: SMTP transparency
// (RFC 5321, 4.5.2) doubles a "." that begins a line, so that no line of
// the content reads as the "." that ends the data.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "smtp/dot_stuffing.h"

namespace wrenmail {

// "E2306 Error on socket: ..." for a temporary file that could not be
// written, with the error noted from errno.
void ReportWriteFailure();

// Writes text to file with every "." that directly follows CR LF doubled.
// False when any write fell short.
bool WriteDotDoubled(std::FILE* file, std::string_view text);

// A file copied into a part unencoded, fed block by block, goes out with the
// same line ends and dot doubling as any other message text.
using CopiedLines = DataLines;

}  // namespace wrenmail
