// Attachments of the mail being built: each added file becomes a record and
// its whole part (delimiter, part header, content) is written into the
// attachment file at once, so sending only streams what is already there.
// The files of smtp_SendMail's list are only opened when added: the message
// goes out in the same call, so their parts are encoded while it is sent
// (send_files.cpp) and written into the attachment file on the way.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "codec/base64_codec.h"
#include "frame/messages.h"
#include "frame/safe_file.h"
#include "frame/trace.h"
#include "smtp/csmtp.h"
#include "smtp/line_break.h"
#include "smtp/multipart_boundary.h"
#include "smtp/part_content.h"
#include "smtp/part_header.h"
#include "smtp/temp_files.h"
#include "smtp/wire_text.h"

namespace wrenmail {
namespace {

// Blocks of a copied file: large, so a big part costs few system calls.
constexpr int kCopyBlock = 64 * 1024;

bool IsExistingFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool WriteAll(std::FILE* file, std::string_view bytes) {
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// The content as base64 lines of 76 characters, each ending in CR LF, the
// last one shorter; an empty file gives no lines.
int AppendEncoded(std::FILE* out, int in, const std::string& path) {
  PartEncoder encoder(in);
  for (;;) {
    const std::string_view lines = encoder.Next();
    if (lines.empty()) break;
    if (!WriteAll(out, lines)) {
      ReportWriteFailure();
      return -1;
    }
  }
  if (encoder.failed()) {
    // The file ended early because it could not be read: a part cut short
    // must not go out as if it were the whole attachment.
    SetLastMsg(kE2307, path.c_str(), std::strerror(encoder.error()));
    return -1;
  }
  return 0;
}

// Reads up to size bytes, topping up short reads; fewer only at the end;
// -1 with errno set when a read failed (what came before it is useless then).
long ReadBlock(int fd, char* dest, long size) {
  long got = 0;
  while (got < size) {
    const ssize_t more = ::read(fd, dest + got, static_cast<std::size_t>(size - got));
    if (more > 0) {
      got += more;
    } else if (more < 0 && errno == EINTR) {
      continue;
    } else {
      if (more < 0) return -1;
      break;
    }
  }
  return got;
}

// The content unencoded, with line ends and leading dots made safe for the
// wire, and a line end after it so the next delimiter starts a line. A file
// that holds the message's boundary would end its part early and start
// parts of its own: it is refused (and cut back by the caller).
int AppendCopied(std::FILE* out, int in, const std::string& path, const std::string& boundary) {
  CopiedLines lines;
  BoundaryWatch watch(boundary);
  std::string wire;
  const std::unique_ptr<char[]> block(new char[kCopyBlock]);
  long got = 0;
  while ((got = ReadBlock(in, block.get(), kCopyBlock)) > 0) {
    wire.clear();
    lines.Feed(block.get(), static_cast<std::size_t>(got), wire);
    watch.Feed(wire);
    if (watch.Seen()) {
      SetLastMsg(kE2015, path.c_str());
      return -1;
    }
    if (!WriteAll(out, wire)) {
      ReportWriteFailure();
      return -1;
    }
  }
  if (got < 0) {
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
// Its size is the size when opened; -1 with E2307 when it cannot be opened.
int OpenAttachment(const std::string& path, long long* size) {
  std::string why;
  const int fd = OpenRegularFile(path.c_str(), O_RDONLY, 0, &why);
  if (fd < 0) {
    SetLastMsg(kE2307, path.c_str(), why.c_str());
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    SetLastMsg(kE2307, path.c_str(), std::strerror(errno));
    ::close(fd);
    return -1;
  }
  *size = static_cast<long long>(info.st_size);
  return fd;
}

// One whole part at the end of out: delimiter line, part header, content.
int WritePart(std::FILE* out, const AttachedFile& record, const std::string& boundary) {
  long long size = 0;
  const int in = OpenAttachment(record.path, &size);
  if (in < 0) return -1;
  int result = 0;
  if (!WriteAll(out, PartHead(record, boundary))) {
    ReportWriteFailure();
    result = -1;
  } else {
    result = record.encode == 1 ? AppendEncoded(out, in, record.path)
                                : AppendCopied(out, in, record.path, boundary);
  }
  ::close(in);
  // A full disk shows only when the buffered bytes go out.
  if (result == 0 && std::fflush(out) != 0) {
    ReportWriteFailure();
    result = -1;
  }
  return result;
}

}  // namespace

int CSmtp::AddAttachFile(const char* path, const char* type, const char* subtype, int encode) {
  return AddAttachment(path, type, subtype, encode, false);
}

int CSmtp::AddAttachment(const char* path, const char* type, const char* subtype, int encode, bool while_sending) {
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
    if (m_boundary.empty()) return -1;
  }
  if (while_sending && record.encode == 1) {
    // Opened now, so a file that cannot be read still fails before DATA;
    // the part itself is encoded as the message goes out.
    WriteTrace("CSmtp::Process Attached file %s, encode = %d\n", record.path.c_str(), record.encode);
    long long size = 0;
    const int fd = OpenAttachment(record.path, &size);
    if (fd < 0) return -1;
    record.content = OpenedContent(fd, size);
    // A file that opens but cannot be read (/proc/self/mem is one) fails
    // here too, with the cause, as it did when the part was written at
    // once; pread leaves the position at the start.
    char probe[512];
    if (::pread(fd, probe, sizeof probe, 0) < 0) {
      SetLastMsg(kE2307, record.path.c_str(), std::strerror(errno));
      return -1;
    }
    m_attachList.push_back(std::move(record));
    return 0;
  }
  m_attachList.push_back(std::move(record));
  const int result = ProcessAttachedFile(m_attachList.back());
  // A part not written whole is taken back, so a caller that goes on sends
  // the attachments that are whole and nothing of this one.
  if (result != 0 && !m_attachList.empty()) m_attachList.pop_back();
  return result;
}

// Empty, with the cause in the last message, when the system has no random
// bytes to give: a boundary that could be guessed is not an alternative.
std::string CSmtp::MakeBoundary() const {
  int error = 0;
  std::string boundary = NewBoundary(&error);
  if (boundary.empty()) SetLastMsg(kE2016, std::strerror(error));
  return boundary;
}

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
    // The list is smtp_SendMail's, which sends the message in the same call.
    if (strcasecmp(extension.c_str(), "txt") == 0) return AddAttachment(path.c_str(), "text", "plain", 1, true);
    return AddAttachment(path.c_str(), "application", "octet-stream", 1, true);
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
