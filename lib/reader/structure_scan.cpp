// One pass over the body records where every MIME part begins and ends
// (RFC 2046 section 5.1.1): a flat, depth-first part table whose body
// windows exclude the line end in front of each delimiter line, which
// belongs to the delimiter.
#include <algorithm>
#include <limits>
#include <memory>
#include <string_view>

#include "frame/messages.h"
#include "frame/trace.h"
#include "reader/header_text.h"
#include "reader/line_kinds.h"
#include "reader/mail_reader.h"
#include "reader/reader_limits.h"

namespace wrenmail {
namespace {

// A delimiter line is the delimiter followed by nothing but transport
// padding: receivers must accept blanks and tabs there (RFC 2046 section
// 5.1.1), since gateways add them.
bool IsDelimiterLine(std::string_view line, std::string_view delimiter) {
  if (delimiter.empty() || line.size() < delimiter.size() || line.compare(0, delimiter.size(), delimiter) != 0) {
    return false;
  }
  for (const char c : line.substr(delimiter.size())) {
    if (c != ' ' && c != '\t') return false;
  }
  return true;
}

}  // namespace

bool CMailReader::EndsAnEnclosingPart(std::string_view line, const Enclosing* chain) {
  for (; chain != nullptr; chain = chain->outer) {
    if (IsDelimiterLine(line, chain->part->m_delimiter) || IsDelimiterLine(line, chain->part->m_closeDelimiter)) {
      return true;
    }
  }
  return false;
}

void CMailReader::EndPart(CEntityHeader* part, int32_t end) {
  if (part == nullptr) return;
  // A part whose delimiter follows its blank line at once is empty, not
  // negative.
  part->m_bodyLen = std::max<int32_t>(0, end - part->m_bodyStart);
}

void CMailReader::EndPartAtDelimiter(CEntityHeader* part) {
  EndPart(part, prev_pos - (m_endBeforeLine >= 0 ? m_endBeforeLine : m_lineEnd));
}

void CMailReader::TakeTheRestAsOnePart(CEntityHeader* part) {
  while (!ReadNextTextLineBounded().empty()) {
  }
  EndPart(part, cur_pos);
}

int CMailReader::ScanBody() {
  WriteTrace("CPop3::ScanBody\n");
  m_partTableFull = false;
  if (m_mail.m_bodyStart < 1) return -1;
  InitializeFileBuffer(m_mail.m_bodyStart);

  if (m_mail.m_delimiter.empty()) {
    while (!ReadNextTextLineBounded().empty()) {
    }
    m_mail.m_bodyLen = cur_pos - m_mail.m_bodyStart;
    if (m_mail.m_bodyLen < 0) {  // the body is only the terminating dot line
      m_mail.m_bodyLen = 0;
      m_mail.m_bodyStart = m_mailsize;
    }
    WriteTrace("CPop3::ScanBody: no att: body start = %d, body_len = %d\n", m_mail.m_bodyStart,
               m_mail.m_bodyLen);
    return 0;
  }

  // The preamble: its non-blank lines with their line ends.
  m_mail.m_bodyLen = 0;
  std::string line = ReadNextTextLineBounded();
  while (!line.empty() && !IsDelimiterLine(line, m_mail.m_delimiter)) {
    m_mail.m_bodyLen += cur_pos - prev_pos;
    line = ReadNextTextLineBounded();
  }
  if (line.empty()) {
    // No delimiter line at all: the body is the one part there is to read,
    // and it keeps every byte, blank lines included, up to the dot line.
    m_mail.m_bodyLen = std::max<int32_t>(0, cur_pos - m_mail.m_bodyStart);
  }
  WriteTrace("CPop3::ScanBody: start = %d, len = %d\n", m_mail.m_bodyStart, m_mail.m_bodyLen);
  if (line.empty()) return -1;
  return ScanPartLoop(m_mail, line, false, 0, nullptr, nullptr);
}

int CMailReader::ScanNestedBody(CEntityHeader& part) {
  std::string stop;
  return ScanNestedBodyAt(part, 1, nullptr, &stop);
}

int CMailReader::ScanNestedBodyAt(CEntityHeader& part, int depth, const Enclosing* outer, std::string* stop) {
  WriteTrace("CPop3::ScanNestedBody\n");
  if (part.m_bodyStart < 1) return -1;
  InitializeFileBuffer(part.m_bodyStart);
  part.m_bodyLen = 0;
  std::string line = ReadNextTextLineBounded();
  while (!line.empty() && !IsDelimiterLine(line, part.m_delimiter)) {
    if (EndsAnEnclosingPart(line, outer)) {
      // Not one delimiter of its own before its parent's next one: the part
      // ends there, and the parent's walk goes on with that line.
      *stop = std::move(line);
      return -1;
    }
    part.m_bodyLen += cur_pos - prev_pos;
    line = ReadNextTextLineBounded();
  }
  if (line.empty()) return -1;
  return ScanPartLoop(part, line, true, depth, outer, stop);
}

// The walk from the first delimiter line of parent's body to its closing
// delimiter line. The top level counts parts into m_mail and reports a
// missing closing delimiter; a nested walk returns its count and stops right
// behind its closing delimiter so the parent's walk goes on from there.
// outer lists the multiparts that enclose parent; a delimiter line of any
// of them also ends a nested walk (its own close delimiter is missing), and
// that line goes back to the parent in *stop.
int CMailReader::ScanPartLoop(CEntityHeader& parent, std::string line, bool nested, int depth,
                              const Enclosing* outer, std::string* stop) {
  const char* const who = nested ? "CPop3::ScanNested" : "CPop3::ScanBody";
  const Enclosing self{&parent, outer};
  CEntityHeader* current = nullptr;
  int count = 0;
  for (;;) {
    if (line.empty() && m_partTableFull) {
      // The last part took the rest of the data; what it holds is not lost,
      // only no longer split, so the message is not incomplete.
      if (current != nullptr) EndPart(current, cur_pos);
      return nested ? count : 0;
    }
    if (line.empty()) {
      WriteTrace("CPop3::Incomplete attachment, end of boundary not found\n");
      if (current != nullptr) EndPart(current, cur_pos);  // the rest of the data
      if (nested) {
        ReadNextTextLineBounded();
      } else {
        SetLastMsg(kE1203);
        if (current != nullptr) {
          WriteTrace("CPop3::ScanBody: att f: start=%d, len=%d\n", current->m_bodyStart,
                     current->m_bodyLen);
        }
      }
      return -1;
    }
    if (IsDelimiterLine(line, parent.m_delimiter)) {
      if (m_parts.size() >= kMaxParts) {
        WriteTrace("%s: part table full at %ld parts, the rest of the message is the last part\n", who,
                   static_cast<long>(m_parts.size()));
        m_partTableFull = true;
        TakeTheRestAsOnePart(current);
        return nested ? count : 0;
      }
      if (nested) {
        ++count;
        WriteTrace("CPop3::ScanNested: att b: part count=%d\n", count);
      } else {
        ++m_mail.m_partCount;
        WriteTrace("CPop3::ScanBody: att b: part count=%d\n", m_mail.m_partCount);
      }
      if (current != nullptr) {
        EndPartAtDelimiter(current);
        WriteTrace(nested ? "%s: att b: start = %d, len = %d\n" : "%s: att b: start=%d, len=%d\n", who,
                   current->m_bodyStart, current->m_bodyLen);
      }
      m_parts.push_back(std::make_unique<CEntityHeader>());
      current = m_parts.back().get();
      current->m_headerStart = cur_pos;
      std::string next;
      ParseContent(*current, &self, &next);
      if (current->m_bodyStart == current->m_headerStart &&
          (IsDelimiterLine(next, parent.m_delimiter) || IsDelimiterLine(next, parent.m_closeDelimiter))) {
        // Delimiter lines in a row leave no room for a part between them
        // (RFC 2046 section 5.1.1): the line directly behind a delimiter
        // line makes none, as other MIME readers make none.
        WriteTrace("%s: delimiter line right behind a delimiter line, no part between them\n", who);
        m_parts.pop_back();
        current = nullptr;
        if (nested) {
          --count;
        } else {
          --m_mail.m_partCount;
        }
        line = std::move(next);
        continue;
      }
      if (next.empty() && !current->m_delimiter.empty()) {
        if (depth < kMaxNestingDepth) {
          current->m_partCount = ScanNestedBodyAt(*current, depth + 1, &self, &next);
        } else {
          WriteTrace("%s: multipart nested deeper than %d levels, kept as one part\n", who, kMaxNestingDepth);
        }
      }
      if (!next.empty()) {
        // The part's header or its own multipart body ended at a delimiter
        // line, which is read already.
        line = std::move(next);
        continue;
      }
    } else if (IsDelimiterLine(line, parent.m_closeDelimiter)) {
      if (current != nullptr) {
        EndPartAtDelimiter(current);
        WriteTrace(nested ? "%s: att e: start = %d, len = %d\n" : "%s: att e: start=%d, len=%d\n", who,
                   current->m_bodyStart, current->m_bodyLen);
      }
      // The top level reads (and drops) the first line of the epilogue; a
      // nested walk leaves it to its parent.
      if (!nested) ReadNextTextLineBounded();
      return nested ? count : 0;
    } else if (nested && EndsAnEnclosingPart(line, outer)) {
      // The close delimiter is missing: the nested multipart ends where its
      // parent goes on, so the parts behind it are not swallowed.
      WriteTrace("CPop3::ScanNested: end of boundary not found before the enclosing one\n");
      if (current != nullptr) EndPartAtDelimiter(current);
      *stop = std::move(line);
      return count;
    }
    line = ReadNextTextLineBounded();
  }
}

void CMailReader::ParseContent(CEntityHeader& part) {
  std::string stop;
  ParseContent(part, nullptr, &stop);
}

void CMailReader::ParseContent(CEntityHeader& part, const Enclosing* chain, std::string* stop) {
  WriteTrace("CPop3::Parse Content\n");
  std::string header;
  bool full = false;       // the header text holds all it may
  bool dropping = false;   // the field being read is not kept
  for (;;) {
    const int32_t line_start = cur_pos;
    std::string line = ReadNextLineBounded();
    if (line.empty() || IsBlankLine(line)) {
      part.m_bodyStart = cur_pos;
      break;
    }
    // The message ends inside this part's header: nothing follows the dot
    // line, and a bare final "." would be read again and again. A stored
    // ".." is a line "." and no dot line.
    if (AtDotLine(line)) {
      part.m_bodyStart = cur_pos;
      break;
    }
    if (line[0] == '-' && EndsAnEnclosingPart(WithoutLineEnd(line), chain)) {
      // A part may have a header and no body (RFC 2046 section 5.1.1): a
      // delimiter line ends the header as well as a blank line does.
      part.m_bodyStart =
          std::max(part.m_headerStart, prev_pos - (m_endBeforeLine >= 0 ? m_endBeforeLine : m_lineEnd));
      *stop = std::string(WithoutLineEnd(line));
      break;
    }
    const bool continues = IsContinuationLine(line);
    if (!continues && !IsHeaderFieldLine(line)) {
      // A header whose blank line is missing ends at the first line that is
      // neither a field nor a continuation line: the sender's body text,
      // which is read again as the body.
      part.m_bodyStart = line_start;
      RereadFrom(line_start);
      break;
    }
    if (!continues) dropping = false;
    // A field is kept whole or not at all: a value cut short (a boundary, a
    // name) misleads where a missing one does not. A line longer than the
    // line bound came back cut short; past the header's bound nothing more
    // is kept.
    const int32_t stored = static_cast<int32_t>(line.size()) + (m_lastDotRemoved ? 1 : 0);
    const bool whole = cur_pos - line_start <= stored;
    if (!dropping && (full || !whole || header.size() + line.size() > kHeaderHoldLimit)) {
      if (continues) DropCutField(&header);
      dropping = true;
      if (!full && whole) {
        WriteTrace("CPop3::Parse Content: part header longer than %ld bytes, the rest is not parsed\n",
                   static_cast<long>(kHeaderHoldLimit));
        full = true;
      }
    }
    if (!dropping) header += line;
  }
  if (!header.empty()) {
    part.m_rawHeader = std::move(header);
    part.ParseHeaderFields();
    part.m_rawHeader = std::string();
  }
  DropScanOnlyFields(part);
}

void CMailReader::DropScanOnlyFields(CEntityHeader& part) {
  // A part record keeps only what the part getters answer from (every other
  // field is read again from the file when asked for), so the table costs
  // little per part whatever the headers hold.
  part.m_typeParams = std::string();
  part.m_mailTo = std::string();
  part.m_mailCc = std::string();
  part.m_mailFrom = std::string();
  part.m_mailSubject = std::string();
  part.m_mailDate = std::string();
}

int CMailReader::GetMultipartCount(int n) {
  WriteTrace("CPop3::GetMultipartCount: Attach number %ld\n", static_cast<long>(n));
  const CEntityHeader* part = GetPart(n);
  const int result = part != nullptr ? part->m_partCount : -2;
  WriteTrace("CPop3::GetMultipartCount: cc = %ld\n", static_cast<long>(result));
  return result;
}

}  // namespace wrenmail
