// Attachments of the mail being built: each added file becomes a record and
// its whole part (delimiter, part header, content) is written into the
// attachment file at once, so sending only streams what is already there.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "codec/base64_codec.h"
#include "frame/messages.h"
#include "frame/safe_file.h"
#include "frame/trace.h"
#include "smtp/csmtp.h"
#include "smtp/line_break.h"
#include "smtp/mail_clock.h"
#include "smtp/part_header.h"
#include "smtp/temp_files.h"
#include "smtp/wire_text.h"

namespace wrenmail {
namespace {

constexpr int kPartBlock = 512;

bool IsExistingFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool WriteAll(std::FILE* file, std::string_view bytes) {
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// The content as base64 lines of 76 characters, each ending in CR LF, the
// last one shorter; an empty file gives no lines.
int AppendEncoded(std::FILE* out, std::FILE* in, const std::string& path) {
  unsigned char bytes[Base64Codec::kLineBytes];
  char line[Base64Codec::kLineBytes / 3 * 4 + 2];
  for (size_t got = std::fread(bytes, 1, sizeof bytes, in); got > 0; got = std::fread(bytes, 1, sizeof bytes, in)) {
    size_t length = 0;
    for (size_t at = 0; at < got; at += 3) {
      const int n = got - at < 3 ? static_cast<int>(got - at) : 3;
      length += static_cast<size_t>(Base64Codec::EncodeGroup(bytes + at, n, line + length));
    }
    line[length++] = '\r';
    line[length++] = '\n';
    if (!WriteAll(out, std::string_view(line, length))) {
      ReportWriteFailure();
      return -1;
    }
  }
  if (std::ferror(in) != 0) {
    // The file ended early because it could not be read: a part cut short
    // must not go out as if it were the whole attachment.
    SetLastMsg(kE2307, path.c_str(), std::strerror(errno));
    return -1;
  }
  return 0;
}

// The content unencoded, with line ends and leading dots made safe for the
// wire, and a line end after it so the next delimiter starts a line.
int AppendCopied(std::FILE* out, std::FILE* in, const std::string& path) {
  CopiedLines lines;
  std::string wire;
  char block[kPartBlock];
  for (size_t got = std::fread(block, 1, sizeof block, in); got > 0; got = std::fread(block, 1, sizeof block, in)) {
    wire.clear();
    lines.Feed(block, got, wire);
    if (!WriteAll(out, wire)) {
      ReportWriteFailure();
      return -1;
    }
  }
  if (std::ferror(in) != 0) {
    // Sending what was read so far would pass a cut file off as the whole.
    SetLastMsg(kE2307, path.c_str(), std::strerror(errno));
    return -1;
  }
  if (!WriteAll(out, "\r\n")) {
    ReportWriteFailure();
    return -1;
  }
  return 0;
}

// An attachment's file for reading: only a regular file has an end (a device
// such as /dev/zero never ends, a FIFO without a writer blocks the open).
std::FILE* OpenAttachment(const std::string& path) {
  std::string why;
  const int fd = OpenRegularFile(path.c_str(), O_RDONLY, 0, &why);
  std::FILE* file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
  if (file == nullptr) {
    if (fd >= 0) {
      why = std::strerror(errno);
      ::close(fd);
    }
    SetLastMsg(kE2307, path.c_str(), why.c_str());
  }
  return file;
}

// One whole part at the end of out: delimiter line, part header, content.
int WritePart(std::FILE* out, const AttachedFile& record, const std::string& boundary) {
  std::FILE* in = OpenAttachment(record.path);
  if (in == nullptr) return -1;
  std::string head = "--" + boundary + "\r\n";
  head.append(record.typeLine).append(record.encodingLines).append("\r\n");
  int result = 0;
  if (!WriteAll(out, head)) {
    ReportWriteFailure();
    result = -1;
  } else {
    result = record.encode == 1 ? AppendEncoded(out, in, record.path) : AppendCopied(out, in, record.path);
  }
  std::fclose(in);
  // A full disk shows only when the buffered bytes go out.
  if (result == 0 && std::fflush(out) != 0) {
    ReportWriteFailure();
    result = -1;
  }
  return result;
}

}  // namespace

int CSmtp::AddAttachFile(const char* path, const char* type, const char* subtype, int encode) {
  path = TextOrEmpty(path);
  type = TextOrEmpty(type);
  subtype = TextOrEmpty(subtype);
  WriteTrace("CSmtp::AddAttachFile %s\n", path);
  AttachedFile record;
  record.path = std::string(TrimBlanks(path));
  if (!IsExistingFile(record.path)) return -1;
  record.name = NameFromPath(record.path);
  // Each of these is written into a header line of the part.
  if (RefuseLineBreak(record.name, record.name.c_str()) || RefuseLineBreak(type, type) ||
      RefuseLineBreak(subtype, subtype)) {
    return -1;
  }
  PartHeader header = PartHeaderFor(type, subtype, record.name, m_charset, m_encoding, encode);
  record.typeLine = std::move(header.typeLine);
  record.encodingLines = std::move(header.encodingLines);
  record.encode = header.encode;
  if (m_attachList.empty()) {
    if (OpenTempFile(TempFile::kAttach) != 0) return -1;
    m_boundary = MakeBoundary();
  }
  m_attachList.push_back(std::move(record));
  const int result = ProcessAttachedFile(m_attachList.back());
  // A part not written whole is taken back, so a caller that goes on sends
  // the attachments that are whole and nothing of this one.
  if (result != 0 && !m_attachList.empty()) m_attachList.pop_back();
  return result;
}

std::string CSmtp::MakeBoundary() const { return BoundaryFor(LocalBreakdown(MailNow())); }

int CSmtp::ProcessAttachedFile(const AttachedFile& record) {
  WriteTrace("CSmtp::Process Attached file %s, encode = %d\n", record.path.c_str(), record.encode);
  if (std::fseek(m_attachFile, 0, SEEK_END) != 0) {
    ReportWriteFailure();
    return -1;
  }
  const long part_start = std::ftell(m_attachFile);
  if (part_start < 0) {
    ReportWriteFailure();
    return -1;
  }
  const int result = WritePart(m_attachFile, record, m_boundary);
  if (result != 0 && !CutTempFile(m_attachFile, part_start)) {
    // What was written of the part cannot be taken out again; a message
    // with it must not be sent, so the whole attachment list goes (with the
    // stream, when that was lost too: the next attachment makes a new file).
    WriteTrace("CSmtp::Process Attached file: cannot cut the part back\n");
    ClearAttachedList();
  }
  return result;
}

int CSmtp::AttachFileList(const char* list) {
  // The extension is read before AddAttachFile trims the name: "a.txt "
  // with a blank before the next comma is not taken for a text file.
  auto add = [this](std::string_view file) {
    const std::size_t dot = file.rfind('.');
    const std::string extension(dot == std::string_view::npos ? std::string_view() : file.substr(dot + 1));
    const std::string path(file);
    if (strcasecmp(extension.c_str(), "txt") == 0) return AddAttachFile(path.c_str(), "text", "plain", 1);
    return AddAttachFile(path.c_str(), "application", "octet-stream", 1);
  };
  std::string_view rest = TextOrEmpty(list);
  // A comma in first place does not separate anything.
  for (std::size_t comma = rest.find(',', 1); !rest.empty() && comma != std::string_view::npos;
       comma = rest.find(',', 1)) {
    const int result = add(rest.substr(0, comma));
    if (result != 0) return result;
    rest.remove_prefix(comma + 1);
  }
  return rest.empty() ? 0 : add(rest);
}

}  // namespace wrenmail
