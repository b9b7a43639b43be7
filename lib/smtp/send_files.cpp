// Streaming a composed message: the header file, then (for a message with
// attachments) the attachment file, in large chunks through one buffer, with
// the progress meter counting each chunk.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "frame/messages.h"
#include "frame/socket_error.h"
#include "smtp/csmtp.h"

namespace wrenmail {
namespace {

// One read and one send move this much: large enough that the system calls
// cost little against the copy, small enough to keep memory flat.
constexpr int kSendChunk = 64 * 1024;

int ClampToInt(std::int64_t value) { return value > INT_MAX ? INT_MAX : static_cast<int>(value); }

std::int64_t WritePosition(std::FILE* file) {
  const long position = file != nullptr ? std::ftell(file) : 0;
  return position > 0 ? position : 0;
}

}  // namespace

int CSmtp::SendMailFiles() {
  const bool attachments = !m_attachList.empty();
  const bool meter = m_showProgress != 0;
  std::int64_t total = WritePosition(m_headerFile);
  if (attachments) total += WritePosition(m_attachFile);
  if (meter) m_meter.Begin(ClampToInt(total), "Sending Mail");

  const std::unique_ptr<char[]> chunk(new char[kSendChunk]);
  std::int64_t sent = 0;
  bool failed = false;
  bool stopped = false;
  for (std::FILE* file : {m_headerFile, attachments ? m_attachFile : nullptr}) {
    if (file == nullptr || failed || stopped) continue;
    std::rewind(file);
    for (;;) {
      const size_t got = std::fread(chunk.get(), 1, kSendChunk, file);
      if (got == 0) {
        // A read error is not the end of the message: what follows the
        // missing bytes would never reach the server.
        if (std::ferror(file) != 0) {
          NoteSocketErrno(errno);
          failed = true;
        }
        break;
      }
      if (SendRaw(chunk.get(), static_cast<int>(got)) != static_cast<int>(got)) {
        failed = true;
        break;
      }
      sent += static_cast<std::int64_t>(got);
      if (meter && m_meter.Update(ClampToInt(sent)) != 0) {
        stopped = true;
        break;
      }
    }
  }
  if (meter && total > 0) m_meter.Hide();
  if (stopped) {
    // Stopped from the display. The server would take whatever came next
    // as more of this message, so the connection goes.
    SetLastMsg(kE2014);
    Disconnect();
    return -1;
  }
  if (failed) {
    SetLastMsg(kE2306, SocketErrorText());
    // The server is still reading message data: anything sent on this
    // connection now, the next mail's MAIL FROM included, would become part
    // of this message. Only a new connection can start over.
    LostServerConnect();
    return -1;
  }
  return ClampToInt(sent);
}

}  // namespace wrenmail
