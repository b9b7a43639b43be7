// Free questions about a part's own header, answered from the file as
// stored: every field is there, not only those the scan records.
#include "frame/messages.h"
#include "frame/trace.h"
#include "reader/header_text.h"
#include "reader/mail_reader.h"
#include "reader/reader_limits.h"

namespace wrenmail {

std::string CMailReader::LoadEntityHeaders(CEntityHeader* part) {
  WriteTrace("CPop3::Load Entity Headers\n");
  std::string text;
  if (m_file != nullptr && part != nullptr) {
    InitializeFileBuffer(part->m_headerStart);
    for (std::string line = ReadNextLineBounded();
         !line.empty() && !IsBlankLine(line) && !IsTerminatingLine(line); line = ReadNextLineBounded()) {
      if (text.size() < kHeaderHoldLimit) text += line;
    }
    part->m_rawHeader = text;
  }
  WriteTrace("CPop3::Load Entity Headers - exit\n");
  return text;
}

int CMailReader::GetEntityHeaders(int n, char* buffer, int size, int start) {
  EmptyCallerBuffer(buffer, size);
  WriteTrace("CPop3::Get Entity Headers, n = %ld\n", static_cast<long>(n));
  CEntityHeader* part = GetPart(n);
  int result = -1;
  if (part != nullptr) {
    result = CopyOut(LoadEntityHeaders(part), buffer, size, start);
    part->m_rawHeader.clear();
  }
  WriteTrace("CPop3::Get Entity Headers rc = %ld\n", static_cast<long>(result));
  return result;
}

int CMailReader::GetEntityField(int n, const char* field, char* buffer, int size, int start) {
  field = TextOrEmpty(field);
  EmptyCallerBuffer(buffer, size);
  WriteTrace("CPop3::Get Entity Field, n = %ld, eName = %s\n", static_cast<long>(n), field);
  CEntityHeader* part = GetPart(n);
  int result = -1;
  if (part != nullptr) {
    LoadEntityHeaders(part);
    result = CopyOut(part->FindHeaderLine(field), buffer, size, start);
    part->m_rawHeader.clear();
  }
  WriteTrace("CPop3::Get Entity Field rc = %ld\n", static_cast<long>(result));
  return result;
}

int CMailReader::GetEntityType(int n, const char* field, char* buffer, int size, int start) {
  field = TextOrEmpty(field);
  EmptyCallerBuffer(buffer, size);
  WriteTrace("CPop3::Get Entity Type, n = %ld, eName = %s\n", static_cast<long>(n), field);
  CEntityHeader* part = GetPart(n);
  int result = -1;
  if (part != nullptr) {
    LoadEntityHeaders(part);
    result = CopyOut(part->HeaderType(field), buffer, size, start);
    part->m_rawHeader.clear();
  }
  WriteTrace("CPop3::Get Entity Type rc = %ld\n", static_cast<long>(result));
  return result;
}

int CMailReader::GetEntityParameters(int n, const char* field, const char* param, char* buffer,
                                     int size, int start) {
  field = TextOrEmpty(field);
  param = TextOrEmpty(param);
  EmptyCallerBuffer(buffer, size);
  WriteTrace("CPop3::Get Entity Parameters, n = %ld, eName = %s, parm=%s\n", static_cast<long>(n),
             field, param);
  CEntityHeader* part = GetPart(n);
  int result = -1;
  if (part != nullptr) {
    LoadEntityHeaders(part);
    result = CopyOut(part->HeaderParam(field, param), buffer, size, start);
    part->m_rawHeader.clear();
  }
  WriteTrace("CPop3::Get Entity Parameters rc = %ld\n", static_cast<long>(result));
  return result;
}

}  // namespace wrenmail
