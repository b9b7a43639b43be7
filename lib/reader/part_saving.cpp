// SaveAttached: one part's content, decoded, into a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "codec/base64_codec.h"
#include "codec/qp_codec.h"
#include "frame/host_display.h"
#include "frame/messages.h"
#include "frame/safe_file.h"
#include "frame/trace.h"
#include "reader/mail_reader.h"
#include "reader/part_names.h"
#include "reader/saved_file_name.h"
#include "reader/reader_limits.h"

namespace wrenmail {
namespace {

// The part's own name is outside input: "../../.profile", "/etc/x" or
// "C:x" (drive C's current folder on Windows) must land in the current
// folder as ".profile" or "x". Only the last component counts, after either
// separator or a drive colon, on every platform alike; an empty one, "." or
// ".." names no file at all.
std::string SaveNameFromPart(const std::string& name) {
  const size_t slash = name.find_last_of("/\\:");
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (base == "." || base == "..") base.clear();
  return base;
}

bool PathExists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;  // a dangling link counts: it would be written through
}

// The file a part is saved into: a regular file at name, created or emptied,
// and never reached through a link, since a part's own name is chosen by
// whoever sent the mail and a link of that name could send the content
// anywhere. A refusal names its reason whatever the encoding; a file that
// cannot be made is reported as each encoding's writer reports it (base64:
// E2307 with the cause, copied content: E1202, quoted-printable: nothing).
int OpenSaveTarget(const std::string& name, const std::string& shown, BodyEncoding encoding) {
  std::string why;
  const int fd = OpenRegularFile(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666, &why);
  if (fd == kOpenRefused) {
    SetLastMsg(kE2307, shown.c_str(), why.c_str());
  } else if (fd < 0 && encoding == BodyEncoding::kBase64) {
    SetLastMsg(kE2307, shown.c_str(), why.c_str());
  } else if (fd < 0 && encoding == BodyEncoding::kNone) {
    SetLastMsg(kE1202, shown.c_str());
  }
  return fd;
}


}  // namespace

int CMailReader::SaveAttached(int n, const char* path, int overwrite) {
  path = TextOrEmpty(path);
  WriteTrace("CPop3::Save Attached (%d) to %s\n", n, path);
  int result = -1;
  CEntityHeader* part = GetPart(n);
  if (part != nullptr && m_file != nullptr) {
    std::string name = path;
    std::string given = part->m_typeName;
    if (name.empty()) {
      // A part named only by filename* or name* (RFC 2231), or only in its
      // disposition, is saved under that name, with the same refusals.
      if (given.empty()) given = FallbackSaveName(*this, *part);
      name = SaveNameFromPart(given);
    }
    // A name cut down to nothing is reported as the part gave it.
    const std::string& shown = name.empty() ? given : name;
    if (overwrite != 0 || !PathExists(name) || AskYesNo("File Exists", ("Replace " + name).c_str())) {
      SetReadParms(part->m_bodyStart, part->m_bodyLen, 0);
      const BodyEncoding encoding = part->Encoding();
      const int fd = OpenSaveTarget(name, shown, encoding);
      if (fd >= 0) {
        const std::string target = SavedFileName(fd, name);
        switch (encoding) {
          case BodyEncoding::kBase64:
            result = SaveBase64(target);
            break;
          case BodyEncoding::kQuotedPrintable:
            result = SaveQuotedPrintable(target);
            break;
          case BodyEncoding::kNone:
            result = SaveUnstuffed(target);
            break;
        }
        ::close(fd);
      }
    }
  }
  WriteTrace("CPop3::Save Attached. rc = %ld\n", static_cast<long>(result));
  return result;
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
  bool written = true;
  std::string chunk(kPartReadChunk, '\0');
  for (int got = ReadUnstuffed(chunk.data(), kPartReadChunk); got > 0;
       got = ReadUnstuffed(chunk.data(), kPartReadChunk)) {
    written = written && std::fwrite(chunk.data(), 1, static_cast<size_t>(got), out) == static_cast<size_t>(got);
  }
  // A full disk is not a saved file.
  written = std::fclose(out) == 0 && written;
  return written ? 0 : -1;
}

}  // namespace wrenmail
