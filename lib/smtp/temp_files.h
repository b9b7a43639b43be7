// The session's temporary files, cut back where a part that could not be
// written whole began.
#pragma once

#include <cstdio>

namespace wrenmail {

// Cuts an open temporary file to its first length bytes and puts its
// position there; buffered bytes of a failed write are dropped, not written
// after the cut. False when that failed; file is nullptr afterwards when the
// stream itself was lost.
bool CutTempFile(std::FILE*& file, long length);

}  // namespace wrenmail
