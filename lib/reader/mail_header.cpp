// Opening a message file, reading its header and the message getters.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "frame/messages.h"
#include "frame/safe_file.h"
#include "frame/trace.h"
#include "reader/header_text.h"
#include "reader/mail_reader.h"
#include "reader/reader_limits.h"

namespace wrenmail {
namespace {

// The ways a header can end, searched across read borders. Either blank
// line ends it, whatever the lines above it end in: a CR LF blank line
// under LF lines is still the blank line.
struct HeaderEnd {
  const char* marker;
  size_t append;   // bytes of the match that belong to the header
  size_t consume;  // bytes of the match that are consumed
};
constexpr HeaderEnd kHeaderEnds[] = {
    {"\r\n\r\n", 2, 4},   // blank line after CR LF lines
    {"\n\n", 1, 2},       // blank line after LF lines
    {"\n\r\n", 1, 3},     // CR LF blank line after LF lines
    {"\r\n.\r\n", 2, 2},  // header-only retrieval: the dot line follows at once
    {"\n.\n", 1, 1},
};
constexpr size_t kLongestMarkerTail = 4;  // a split marker starts in the last 4 bytes

bool EndsWith(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Opens path as a readable regular file no larger than the reader's 32-bit
// offsets can address. A FIFO or a device is refused before it can block
// the caller, with the reason in *refused.
std::FILE* OpenMessageFile(const char* path, int32_t* size, std::string* refused) {
  std::string why;
  const int fd = OpenRegularFile(path, O_RDONLY, 0, &why);
  if (fd == kOpenRefused) *refused = why;
  std::FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (file == nullptr) {
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  struct stat info {};
  if (fstat(fileno(file), &info) != 0 || info.st_size > std::numeric_limits<int32_t>::max()) {
    std::fclose(file);
    return nullptr;
  }
  if (size != nullptr) *size = static_cast<int32_t>(info.st_size);
  return file;
}

}  // namespace

std::string CMailReader::GetHeader() {
  WriteTrace("CPop3::GetHeader\n");
  std::string header;
  int64_t length = 0;
  // Takes the first n bytes of the buffer into the header text; the caller
  // consumes them (with whatever else the match swallows) in one step.
  bool cut = false;
  const auto keep = [&](size_t n) {
    const size_t room = kHeaderHoldLimit - std::min(kHeaderHoldLimit, header.size());
    if (n > room && !cut) {
      WriteTrace("CPop3::GetHeader: header longer than %ld bytes, the rest is not parsed\n",
                 static_cast<long>(kHeaderHoldLimit));
      cut = true;
    }
    header.append(m_lineBuf, 0, std::min(n, room));
    length += static_cast<int64_t>(n);
  };

  ResetFilePointer();
  while (m_file != nullptr) {
    if (FillBuffer() <= 0) {
      // A final "." behind a line end is the dot line without its own end;
      // a file that is only a dot line has no line end in front of it, so
      // that line is the header text like any other last line.
      size_t n = m_lineBuf.size();
      if (EndsWith(m_lineBuf, "\r\n.")) {
        n -= 3;
      } else if (EndsWith(m_lineBuf, "\n.")) {
        n -= 2;
      }
      keep(n);
      ConsumeLine(static_cast<int32_t>(n));
      break;
    }
    const HeaderEnd* found = nullptr;
    size_t at = std::string::npos;
    for (const HeaderEnd& end : kHeaderEnds) {
      const size_t i = m_lineBuf.find(end.marker);
      if (i < at) {
        at = i;
        found = &end;
      }
    }
    if (found != nullptr) {
      keep(at + found->append);
      ConsumeLine(static_cast<int32_t>(at + found->consume));
      break;
    }
    if (m_lineBuf.size() > kLongestMarkerTail) {
      const size_t n = m_lineBuf.size() - kLongestMarkerTail;
      keep(n);
      ConsumeLine(static_cast<int32_t>(n));
    }
  }
  m_headerTextLen = length > std::numeric_limits<int32_t>::max()
                        ? std::numeric_limits<int32_t>::max()
                        : static_cast<int32_t>(length);
  if (TraceOn()) TraceText(header.c_str());
  return header;
}

int CMailReader::ScanHeader() {
  WriteTrace("CPop3::ScanHeader\n");
  std::string header = GetHeader();
  if (header.empty()) return -1;
  m_mail.m_headerLen = m_headerTextLen;
  m_mail.m_bodyStart = cur_pos;
  if (header.size() < static_cast<size_t>(m_headerTextLen)) DropCutField(&header);
  m_mail.m_rawHeader = std::move(header);
  m_mail.ParseHeaderFields();
  return m_mail.m_headerLen;
}

int CMailReader::ScanMail() {
  WriteTrace("CPop3::ScanMail\n");
  m_mail.Clear();
  m_dataEnd = std::numeric_limits<int32_t>::max();
  ScanHeader();
  const int result = ScanBody();
  ClampWindowsToData();
  return result;
}

void CMailReader::ClampWindowsToData() {
  // A hostile structure (a nested boundary whose delimiter is its parent's
  // close delimiter) can leave a part's window reaching over the dot line;
  // no content lies behind the data.
  const auto clamp = [this](CEntityHeader& part, bool move_start) {
    if (move_start && part.m_bodyStart > m_dataEnd) part.m_bodyStart = m_dataEnd;
    const int64_t end = static_cast<int64_t>(part.m_bodyStart) + part.m_bodyLen;
    if (end > m_dataEnd) part.m_bodyLen = std::max<int32_t>(0, m_dataEnd - part.m_bodyStart);
  };
  // A body that is only the dot line keeps its empty window at the end of
  // the file.
  clamp(m_mail, false);
  for (const auto& part : m_parts) clamp(*part, true);
}

int CMailReader::OpenMailFile(const char* path) {
  path = TextOrEmpty(path);
  WriteTrace("CPop3::OpenMailFile %s\n", path);
  if (m_file != nullptr) Close();
  int32_t size = 0;
  std::string refused;
  m_file = OpenMessageFile(path, &size, &refused);
  if (m_file == nullptr) {
    if (refused.empty()) {
      SetLastMsg(kE1202, path);
    } else {
      SetLastMsg(kE2307, path, refused.c_str());
    }
    return -1;
  }
  m_mailsize = size;
  ScanMail();
  return 0;
}

int CMailReader::QuickScanFile(const char* path) {
  path = TextOrEmpty(path);
  WriteTrace("CPop3::QuickScanFile\n");
  if (m_file != nullptr) Close();
  std::string refused;
  m_file = OpenMessageFile(path, nullptr, &refused);
  if (m_file == nullptr) return -1;
  m_mail.Clear();
  return ScanHeader();
}

void CMailReader::Close() {
  WriteTrace("CPop3::Close Reset internal buffers and attached files\n");
  m_lineBuf.clear();
  if (m_file != nullptr) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  m_parts.clear();
  m_curPart = nullptr;
}

int CMailReader::GetMailHeader(char* buffer, int size, int start) {
  WriteTrace("CPop3::GetMailHeader\n");
  if (m_file == nullptr || start < 0) return -1;
  const int64_t left = static_cast<int64_t>(m_mail.m_headerLen) - start;
  int result = static_cast<int>(left);
  const int64_t wanted = std::min<int64_t>(left, static_cast<int64_t>(size) - 1);
  if (wanted > 0 && buffer != nullptr && SeekFile(start, SEEK_SET)) {
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(wanted), m_file);
    if (got >= 1) {
      buffer[got] = '\0';
      result = static_cast<int>(left - static_cast<int64_t>(got));
    }
  }
  WriteTrace("CPop3::GetMailHeader. len = %d\n", result);
  return result;
}

int CMailReader::GetMailField(const std::string& value, char* buffer, int size, int start) {
  return CopyOut(value, buffer, size, start);
}

int CMailReader::GetMailTo(char* buffer, int size, int start) {
  return GetMailField(m_mail.m_mailTo, buffer, size, start);
}
int CMailReader::GetMailCc(char* buffer, int size, int start) {
  return GetMailField(m_mail.m_mailCc, buffer, size, start);
}
int CMailReader::GetMailFrom(char* buffer, int size, int start) {
  return GetMailField(m_mail.m_mailFrom, buffer, size, start);
}
int CMailReader::GetMailSubject(char* buffer, int size, int start) {
  return GetMailField(m_mail.m_mailSubject, buffer, size, start);
}
int CMailReader::GetMailDate(char* buffer, int size, int start) {
  return GetMailField(m_mail.m_mailDate, buffer, size, start);
}

}  // namespace wrenmail
