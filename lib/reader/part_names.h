// A part's file name in UTF-8, from wherever the sending program put it:
// RFC 2231 parameters (filename*, name*, with continuations and a charset)
// or plain ones whose encoded words are decoded.
#pragma once

#include <string>

#include "reader/mail_reader.h"

namespace wrenmail {

// filename* or name* (RFC 2231), else filename or name with encoded words
// decoded; empty when the part names no file.
std::string AttachedNameUtf8(CMailReader& reader, CEntityHeader& part);

// The name a save without a path falls back to when the part has no name
// parameter the scan kept: name* or filename* (RFC 2231), an unquoted name
// token, else the disposition's filename with encoded words decoded. A name
// with a control character in it names no file (empty).
std::string FallbackSaveName(CMailReader& reader, CEntityHeader& part);

// Entry n's UTF-8 file name copied out; -1, with the buffer emptied, when
// entry n names no part.
int CopyAttachedNameUtf8(CMailReader& reader, int n, char* buffer, int size);

}  // namespace wrenmail
