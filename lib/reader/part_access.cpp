// Parts by entry number: lookup, opening a body for reading, and the type,
// name and disposition getters.
#include <functional>
#include <string>

#include "frame/trace.h"
#include "reader/header_text.h"
#include "reader/mail_reader.h"

namespace wrenmail {
// Entry numbers index the part table directly whenever the scan filled it. Only an empty table
// falls back to the message itself.
CEntityHeader* CMailReader::GetPart(int n) {
  // A message without parts is its own only part.
  if (m_parts.empty()) return n == 0 ? &m_mail : nullptr;
  // n is checked for being negative before the cast, so a negative n cannot wrap into a large
  // index.
  if (n < 0 || static_cast<size_t>(n) >= m_parts.size()) return nullptr;
  return m_parts[static_cast<size_t>(n)].get();
}

int CMailReader::AttachCount() {
  // The count is never below 1: a message with no part table still counts as its own single part.
  const int count = m_parts.empty() ? 1 : static_cast<int>(m_parts.size());
  WriteTrace("CPop3::AttachCount. Count = %ld\n", static_cast<long>(count));
  return count;
}

int CMailReader::OpenAttached(int n) {
  WriteTrace("CPop3::Open Attached # %d\n", n);
  CEntityHeader* part = GetPart(n);
  int result = -1;
  // The open part and the base64 stream are cleared before the checks. A failed open therefore
  // leaves no part open, and no decoding state from the previous part carries over.
  m_curPart = nullptr;
  m_base64.Reset();
  if (m_file != nullptr && part != nullptr) {
    m_curPart = part;
    // The read window starts at the part's body start and gets the body length as its end
    // argument, with the position at 0.
    SetReadParms(part->m_bodyStart, part->m_bodyLen, 0);
    result = 0;
  }
  WriteTrace("CPop3::Open Attached rc = %ld\n", static_cast<long>(result));
  return result;
}

int CMailReader::OpenMailBody() {
  WriteTrace("CPop3::OpenMailBody\n");
  int result = -1;
  CEntityHeader* first = m_file != nullptr ? GetPart(0) : nullptr;
  if (first != nullptr) {
    m_curPart = first;
    // The body text of a multipart/alternative container is its first
    // text/plain alternative, else its last one (RFC 2046 section 5.1.4
    // orders alternatives from plainest to richest).
    if (first->m_partCount > 0 && EqualsNoCase(first->m_contentSubtype, "alternative")) {
      // The alternatives are taken to be the entries right after entry 0. For example, text/html
      // at entry 1 and text/plain at entry 2 picks entry 2. With text/html and text/enriched, no
      // plain part exists, so the last entry, 2, is picked. If every entry is missing, the
      // container stays chosen.
      for (int i = 1; i <= first->m_partCount; ++i) {
        CEntityHeader* alternative = GetPart(i);
        if (alternative == nullptr) continue;
        if (EqualsNoCase(alternative->m_contentType, "text") &&
            EqualsNoCase(alternative->m_contentSubtype, "plain")) {
          m_curPart = alternative;
          break;
        }
        if (i == first->m_partCount) m_curPart = alternative;
      }
    }
    SetReadParms(m_curPart->m_bodyStart, m_curPart->m_bodyLen, 0);
    // The base64 stream is reset after the window is set, as in OpenAttached, so decoding starts
    // afresh on the chosen part.
    m_base64.Reset();
    result = 0;
  }
  WriteTrace("CPop3::OpenMailBody rc = %ld\n", static_cast<long>(result));
  return result;
}

int CMailReader::CopyPartText(int n, char* buffer, int size, int start,
                              const std::function<std::string(CEntityHeader&)>& text_of) {
  // The buffer is emptied before the lookup, so a bad entry number still leaves the caller an
  // empty buffer along with -1.
  EmptyCallerBuffer(buffer, size);
  CEntityHeader* part = GetPart(n);
  return part != nullptr ? CopyOut(text_of(*part), buffer, size, start) : -1;
}

int CMailReader::GetAttachedType(int n, char* buffer, int size, int start) {
  WriteTrace("CPop3::Get Attached type\n");
  // The result of CopyPartText is not used here: this getter reports only whether the part exists.
  // For example, the type "text" with the subtype "plain" is copied as "text/plain".
  CopyPartText(n, buffer, size, start, [](CEntityHeader& part) {
    return part.m_contentType + "/" + part.m_contentSubtype;
  });
  const int result = GetPart(n) != nullptr ? 0 : -1;  // a cut text is still a success here
  WriteTrace("CPop3::Get Attached type. rc = %ld\n", static_cast<long>(result));
  return result;
}

int CMailReader::GetAttachedName(int n, char* buffer, int size, int start) {
  WriteTrace("CPop3::Get Attached name\n");
  CopyPartText(n, buffer, size, start, [](CEntityHeader& part) { return part.m_typeName; });
  const int result = GetPart(n) != nullptr ? 0 : -1;
  WriteTrace("CPop3::Get Attached name. rc = %ld\n", static_cast<long>(result));
  return result;
}

int CMailReader::GetDispositionType(int n, char* buffer, int size, int start) {
  WriteTrace("CPop3::Get Disposition-Content type, number = %ld\n", static_cast<long>(n));
  // Unlike the type and name getters, this returns CopyPartText's result as it is, rather than 0
  // or -1.
  const int result =
      CopyPartText(n, buffer, size, start, [](CEntityHeader& part) { return part.m_disposition; });
  WriteTrace("CPop3::Get Disposition-Content type. rc = %ld\n", static_cast<long>(result));
  return result;
}

int CMailReader::GetDispositionFilename(int n, char* buffer, int size, int start) {
  WriteTrace("CPop3::Get Disposition-parm filename\n");
  const int result =
      CopyPartText(n, buffer, size, start, [](CEntityHeader& part) { return part.m_dispFilename; });
  // The part is looked up again only for the trace line; a missing part is traced as an empty
  // name.
  const CEntityHeader* part = GetPart(n);
  WriteTrace("CPop3::Get Disposition-parm filename. rc = %ld, %s\n", static_cast<long>(result),
             part != nullptr ? part->m_dispFilename.c_str() : "");
  return result;
}

}  // namespace wrenmail
