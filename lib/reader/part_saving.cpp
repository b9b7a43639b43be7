// SaveAttached: one part's content, decoded, into a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "codec/base64_codec.h"
#include "codec/qp_codec.h"
#include "frame/host_display.h"
#include "frame/messages.h"
#include "frame/safe_file.h"
#include "frame/trace.h"
#include "reader/mail_reader.h"
#include "reader/name_refusals.h"
#include "reader/part_names.h"
#include "reader/saved_file_name.h"
#include "reader/reader_limits.h"

namespace wrenmail {
namespace {

// What message names have room for: the formats cut their texts at 80.
constexpr std::size_t kShownNameLimit = 80;

bool PathExists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;  // a dangling link counts: it would be replaced
}

// The name a save without a path writes: exactly the name
// wrenmail_GetAttachedNameUtf8 shows, or nothing, with the message saying
// which name and why. entry is the caller's part number less one.
std::string OwnSaveName(CMailReader& reader, CEntityHeader& part, int entry) {
  const std::string given = PartFileNameUtf8(reader, part);
  const std::string name = BaseFileName(given);
  std::string why;
  if (given.empty()) {
    why = "the part has no file name; give a path";
  } else if (name.empty()) {
    why = "no file name is left of it";
  } else {
    why = UnsafeNameReason(name);
  }
  if (!why.empty()) {
    SetLastMsg(kE1222, entry + 1, PrintableName(given, kShownNameLimit).c_str(), why.c_str());
    return {};
  }
  return name;
}

// A file that cannot be made is reported as each encoding's writer reports
// it (base64: E2307 with the cause, copied content: E1202, quoted-printable:
// nothing); a target that is not a regular file names its reason whatever
// the encoding.
void ReportOpenFailure(int failure, const std::string& name, const std::string& why, BodyEncoding encoding) {
  if (failure == kOpenRefused || encoding == BodyEncoding::kBase64) {
    SetLastMsg(kE2307, name.c_str(), why.c_str());
  } else if (encoding == BodyEncoding::kNone) {
    SetLastMsg(kE1202, name.c_str());
  }
}

// Whatever is at name already must be a regular file we could write: a part's
// own name is chosen by whoever sent the mail, and a link of that name could
// send the content anywhere. Opened without O_TRUNC, so the check changes
// nothing; the file is replaced only once the new content is complete.
bool TargetIsWritable(const std::string& name, BodyEncoding encoding) {
  if (!PathExists(name)) return true;
  std::string why;
  const int fd = OpenRegularFile(name.c_str(), O_WRONLY, 0, &why);
  if (fd < 0) {
    ReportOpenFailure(fd, name, why, encoding);
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace

int CMailReader::SaveAttached(int n, const char* path, int overwrite) {
  path = TextOrEmpty(path);
  WriteTrace("CPop3::Save Attached (%d) to %s\n", n, path);
  int result = -1;
  CEntityHeader* part = GetPart(n);
  if (part != nullptr && m_file != nullptr) {
    const std::string name = *path != '\0' ? std::string(path) : OwnSaveName(*this, *part, n);
    if (!name.empty() &&
        (overwrite != 0 || !PathExists(name) || AskYesNo("File Exists", ("Replace " + name).c_str()))) {
      result = SaveInto(*part, name);
    }
  }
  WriteTrace("CPop3::Save Attached. rc = %ld\n", static_cast<long>(result));
  return result;
}

// The content goes into a new file beside name and takes the name only once
// it is complete and on disk: a save that fails part way (a full disk, a file
// size limit) leaves no cut file behind and an earlier file as it was.
int CMailReader::SaveInto(CEntityHeader& part, const std::string& name) {
  const BodyEncoding encoding = part.Encoding();
  if (!TargetIsWritable(name, encoding)) return -1;
  std::string why;
  std::string temp;
  const int fd = CreateFileBeside(name, &temp, &why);
  if (fd < 0) {
    ReportOpenFailure(kOpenFailed, name, why, encoding);
    return -1;
  }
  SetReadParms(part.m_bodyStart, part.m_bodyLen, 0);
  const std::string target = SavedFileName(fd, temp);
  int written = -1;
  errno = 0;
  switch (encoding) {
    case BodyEncoding::kBase64:
      written = SaveBase64(target);
      break;
    case BodyEncoding::kQuotedPrintable:
      written = SaveQuotedPrintable(target);
      break;
    case BodyEncoding::kNone:
      written = SaveUnstuffed(target);
      break;
  }
  // The writers leave the cause of a failed write in errno.
  if (written != 0) why = std::strerror(errno != 0 ? errno : EIO);
  const bool kept = written == 0 && FlushToDisk(fd, &why);
  ::close(fd);
  if (kept && MoveOverTarget(temp, name, &why)) return 0;
  std::remove(temp.c_str());
  SetLastMsg(kE1221, name.c_str(), why.c_str());
  return -1;
}

int CMailReader::SaveBase64(const std::string& name) {
  Base64Codec codec;
  if (codec.Open(name.c_str(), 'W', 0) != 0) return -1;
  // The chunks ReadAttached decodes, so the file gets the bytes it hands out.
  std::string chunk;
  while (NextBase64Chunk(&chunk)) codec.WriteDecoded(chunk.data(), static_cast<int>(chunk.size()));
  return codec.Close() == 0 ? 0 : -1;
}

int CMailReader::SaveQuotedPrintable(const std::string& name) {
  QpCodec codec;
  if (codec.Open(name.c_str(), 'W', 0) != 0) return -1;
  std::string piece;
  while (NextQpPiece(&piece)) codec.WriteDecodedLine(piece);
  return codec.Close() == 0 ? 0 : -1;
}

int CMailReader::SaveUnstuffed(const std::string& name) {
  std::FILE* out = std::fopen(name.c_str(), "wb");
  if (out == nullptr) {
    SetLastMsg(kE1202, name.c_str());
    return -1;
  }
  int failure = 0;  // the first write's errno
  std::string chunk(kPartReadChunk, '\0');
  for (int got = ReadUnstuffed(chunk.data(), kPartReadChunk); got > 0;
       got = ReadUnstuffed(chunk.data(), kPartReadChunk)) {
    if (failure == 0 && std::fwrite(chunk.data(), 1, static_cast<size_t>(got), out) != static_cast<size_t>(got)) {
      failure = errno != 0 ? errno : EIO;
    }
  }
  // A full disk is not a saved file.
  if (std::fclose(out) != 0 && failure == 0) failure = errno != 0 ? errno : EIO;
  errno = failure;
  return failure == 0 ? 0 : -1;
}

}  // namespace wrenmail
