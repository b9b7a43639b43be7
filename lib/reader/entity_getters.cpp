// Free questions about a part's own header, answered from the file as
// stored: every field is there, not only those the scan records.
#include <functional>
#include <string>

#include "frame/messages.h"
#include "frame/trace.h"
#include "reader/header_text.h"
#include "reader/line_kinds.h"
#include "reader/mail_reader.h"
#include "reader/reader_limits.h"

namespace wrenmail {

std::string CMailReader::LoadEntityHeaders(CEntityHeader* part) {
  WriteTrace("CPop3::Load Entity Headers\n");
  std::string text;
  if (m_file != nullptr && part != nullptr) {
    InitializeFileBuffer(part->m_headerStart);
    // Positions from the header's start, so that a header the scan found
    // ended by a delimiter line or by a body line (no blank line) ends there
    // again: a header that ends where it starts is empty, not the next one.
    prev_pos = cur_pos = part->m_headerStart;
    const bool bounded = part->m_bodyStart >= part->m_headerStart;
    bool cut = false;
    for (std::string line = ReadNextLineBounded();
         !line.empty() && !IsBlankLine(line) && !AtDotLine(line) && !(bounded && prev_pos >= part->m_bodyStart);
         line = ReadNextLineBounded()) {
      if (text.size() < kHeaderHoldLimit) {
        text += line;
      } else if (!cut) {
        WriteTrace("CPop3::Load Entity Headers: header longer than %ld bytes, the rest is left out\n",
                   static_cast<long>(kHeaderHoldLimit));
        cut = true;
      }
    }
    part->m_rawHeader = text;
  }
  WriteTrace("CPop3::Load Entity Headers - exit\n");
  return text;
}

// The entity getters answer from a fresh copy of the part's header; the
// copy is dropped again so parts do not keep their headers in memory.
int CMailReader::CopyEntityText(int n, char* buffer, int size, int start,
                                const std::function<std::string(CEntityHeader&)>& lookup) {
  return CopyPartText(n, buffer, size, start, [&](CEntityHeader& part) {
    LoadEntityHeaders(&part);
    std::string text = lookup(part);
    part.m_rawHeader.clear();
    return text;
  });
}

int CMailReader::GetEntityHeaders(int n, char* buffer, int size, int start) {
  WriteTrace("CPop3::Get Entity Headers, n = %ld\n", static_cast<long>(n));
  const int result = CopyEntityText(n, buffer, size, start, [](CEntityHeader& part) { return part.m_rawHeader; });
  WriteTrace("CPop3::Get Entity Headers rc = %ld\n", static_cast<long>(result));
  return result;
}

int CMailReader::GetEntityField(int n, const char* field, char* buffer, int size, int start) {
  const std::string name = TextOrEmpty(field);
  WriteTrace("CPop3::Get Entity Field, n = %ld, eName = %s\n", static_cast<long>(n), name.c_str());
  const int result =
      CopyEntityText(n, buffer, size, start, [&](CEntityHeader& part) { return part.FindHeaderLine(name); });
  WriteTrace("CPop3::Get Entity Field rc = %ld\n", static_cast<long>(result));
  return result;
}

int CMailReader::GetEntityType(int n, const char* field, char* buffer, int size, int start) {
  const std::string name = TextOrEmpty(field);
  WriteTrace("CPop3::Get Entity Type, n = %ld, eName = %s\n", static_cast<long>(n), name.c_str());
  const int result =
      CopyEntityText(n, buffer, size, start, [&](CEntityHeader& part) { return part.HeaderType(name); });
  WriteTrace("CPop3::Get Entity Type rc = %ld\n", static_cast<long>(result));
  return result;
}

int CMailReader::GetEntityParameters(int n, const char* field, const char* param, char* buffer,
                                     int size, int start) {
  const std::string name = TextOrEmpty(field);
  const std::string parameter = TextOrEmpty(param);
  WriteTrace("CPop3::Get Entity Parameters, n = %ld, eName = %s, parm=%s\n", static_cast<long>(n),
             name.c_str(), parameter.c_str());
  const int result = CopyEntityText(n, buffer, size, start, [&](CEntityHeader& part) {
    return part.HeaderParam(name, parameter);
  });
  WriteTrace("CPop3::Get Entity Parameters rc = %ld\n", static_cast<long>(result));
  return result;
}

}  // namespace wrenmail
