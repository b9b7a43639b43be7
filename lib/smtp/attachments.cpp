// Attachments of the mail being built: each added file becomes a record and
// its whole part (delimiter, part header, content) is written into the
// attachment file at once, so sending only streams what is already there.
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "codec/base64_codec.h"
#include "frame/messages.h"
#include "frame/trace.h"
#include "smtp/csmtp.h"
#include "smtp/line_break.h"
#include "smtp/mail_clock.h"
#include "smtp/part_header.h"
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

// The content as base64 lines of 76 characters, each ending in CR LF.
int AppendEncoded(std::FILE* out, const std::string& path) {
  Base64Codec codec;
  if (codec.Open(path.c_str(), 'r', 1) != 0) return -1;
  char chunk[kPartBlock];
  for (int got = codec.ReadEncoded(chunk, sizeof chunk); got > 0; got = codec.ReadEncoded(chunk, sizeof chunk)) {
    if (!WriteAll(out, std::string_view(chunk, static_cast<size_t>(got)))) {
      ReportWriteFailure();
      return -1;
    }
  }
  if (codec.Close() != 0) {
    // The file ended early because it could not be read: a part cut short
    // must not go out as if it were the whole attachment.
    SetLastMsg(kE2307, path.c_str(), "read error");
    return -1;
  }
  return 0;
}

// The content unencoded, with line ends and leading dots made safe for the
// wire, and a line end after it so the next delimiter starts a line.
int AppendCopied(std::FILE* out, const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    SetLastMsg(kE2307, path.c_str(), std::strerror(errno));
    return -1;
  }
  CopiedLines lines;
  std::string wire;
  char block[kPartBlock];
  int result = 0;
  for (size_t got = std::fread(block, 1, sizeof block, in); got > 0; got = std::fread(block, 1, sizeof block, in)) {
    wire.clear();
    lines.Feed(block, got, wire);
    if (!WriteAll(out, wire)) {
      ReportWriteFailure();
      result = -1;
      break;
    }
  }
  if (result == 0 && std::ferror(in) != 0) {
    // Sending what was read so far would pass a cut file off as the whole.
    SetLastMsg(kE2307, path.c_str(), std::strerror(errno));
    result = -1;
  }
  std::fclose(in);
  if (result == 0 && !WriteAll(out, "\r\n")) {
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
  return ProcessAttachedFile(m_attachList.back());
}

std::string CSmtp::MakeBoundary() const { return BoundaryFor(LocalBreakdown(MailNow())); }

int CSmtp::ProcessAttachedFile(const AttachedFile& record) {
  WriteTrace("CSmtp::Process Attached file %s, encode = %d\n", record.path.c_str(), record.encode);
  std::string head = "--" + m_boundary + "\r\n";
  head.append(record.typeLine).append(record.encodingLines).append("\r\n");
  if (std::fseek(m_attachFile, 0, SEEK_END) != 0 || !WriteAll(m_attachFile, head)) {
    ReportWriteFailure();
    return -1;
  }
  const int result =
      record.encode == 1 ? AppendEncoded(m_attachFile, record.path) : AppendCopied(m_attachFile, record.path);
  if (result != 0) return result;
  // A full disk shows only when the buffered bytes go out.
  if (std::fflush(m_attachFile) != 0) {
    ReportWriteFailure();
    return -1;
  }
  return 0;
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
