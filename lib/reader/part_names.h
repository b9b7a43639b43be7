// A part's file name in UTF-8, from wherever the sending program put it:
// RFC 2231 parameters (filename*, name*, with continuations and a charset)
// or plain ones whose encoded words are decoded. One reader and one order
// serve both the name a program shows and the name a save without a path
// writes, so the two never differ.
#pragma once

#include <string>
#include <string_view>

#include "reader/mail_reader.h"

namespace wrenmail {

// The name as the part gives it: filename*, name* (RFC 2231), filename,
// name (encoded words decoded), the first one there; empty when the part
// names no file.
std::string PartFileNameUtf8(CMailReader& reader, CEntityHeader& part);

// The part of a given name a file may take: the last component after "/",
// "\" or a drive colon, on every platform alike, since a name from the mail
// ("../../.profile", "/etc/x", "C:x", "C:\Users\x\report.pdf") must never
// reach outside the folder it is saved in. Empty for "." and "..", and for
// a name that ends in a separator: those name no file.
std::string BaseFileName(std::string_view name);

// What wrenmail_GetAttachedNameUtf8 shows and a save without a path writes:
// BaseFileName of PartFileNameUtf8.
std::string AttachedNameUtf8(CMailReader& reader, CEntityHeader& part);

// Entry n's UTF-8 file name copied out; -1, with the buffer emptied, when
// entry n names no part.
int CopyAttachedNameUtf8(CMailReader& reader, int n, char* buffer, int size);

}  // namespace wrenmail
