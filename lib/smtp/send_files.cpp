// Streaming a composed message: the header file, then (for a message with
// attachments) the attachment file, in large chunks through one buffer, with
// the progress meter counting each chunk. Parts that are encoded while they
// are sent follow what the attachment file already holds: each block is
// appended to the file and goes into the same chunks, and the closing
// delimiter after them, so the file ends as it would have had the parts
// been written when they were added, and the server sees the same bytes.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "frame/messages.h"
#include "frame/socket_error.h"
#include "smtp/csmtp.h"
#include "smtp/part_content.h"
#include "smtp/wire_text.h"

namespace wrenmail {
namespace {

// One read and one send move this much: large enough that the system calls
// cost little against the copy, small enough to keep memory flat.
constexpr std::size_t kSendChunk = 64 * 1024;

// The message's last bytes, CR LF "." CR LF, stay with us until the last
// chance to stop has passed: once the server has them it delivers the mail,
// and a Cancel answered after that would report a mail as stopped that is
// on its way (and the user would send it again). Each chunk goes out with the
// bytes held before it in front and its own last ones held back, in one send:
// a small send of its own would meet the peer's delayed ACK on every chunk.
constexpr std::size_t kEndMarkBytes = 5;

int ClampToInt(std::int64_t value) { return value > INT_MAX ? INT_MAX : static_cast<int>(value); }

std::int64_t WritePosition(std::FILE* file) {
  const long position = file != nullptr ? std::ftell(file) : 0;
  return position > 0 ? position : 0;
}

bool EncodedWhileSent(const AttachedFile& record) { return record.content.IsOpen(); }

// Bytes gathered into chunks of kSendChunk; each full chunk goes to the
// sender, the last one when Finish is called.
template <typename Send>
class Chunks {
 public:
  Chunks(char* chunk, Send& send) : m_chunk(chunk), m_send(send) {}

  bool Append(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t n = std::min(bytes.size(), kSendChunk - m_held);
      std::memcpy(m_chunk + m_held, bytes.data(), n);
      m_held += n;
      bytes.remove_prefix(n);
      if (m_held == kSendChunk && !Flush()) return false;
    }
    return true;
  }

  // Room for bytes placed straight into the chunk, then Commit.
  char* Room(std::size_t* room) {
    *room = kSendChunk - m_held;
    return m_chunk + m_held;
  }
  bool Commit(std::size_t n) {
    m_held += n;
    return m_held < kSendChunk || Flush();
  }

  bool Finish() { return m_held == 0 || Flush(); }

 private:
  bool Flush() {
    const std::size_t n = m_held;
    m_held = 0;
    return m_send(m_chunk, n);
  }

  char* m_chunk;
  Send& m_send;
  std::size_t m_held = 0;
};

}  // namespace

int CSmtp::SendMailFiles() {
  const bool attachments = !m_attachList.empty();
  const bool meter = m_showProgress != 0;
  bool encode_later = false;
  std::int64_t total = WritePosition(m_headerFile);
  if (attachments) total += WritePosition(m_attachFile);
  for (const AttachedFile& record : m_attachList) {
    if (!EncodedWhileSent(record)) continue;
    encode_later = true;
    total += PartLength(record, m_boundary);
  }
  const std::string closing = "--" + m_boundary + "--\r\n.\r\n";
  if (encode_later) total += static_cast<std::int64_t>(closing.size());
  if (meter) m_meter.Begin(ClampToInt(total), "Sending Mail");

  // Room for the held bytes in front of every chunk.
  const std::unique_ptr<char[]> buffer(new char[kEndMarkBytes + kSendChunk]);
  char* const chunk = buffer.get() + kEndMarkBytes;
  char held[kEndMarkBytes];
  std::size_t held_bytes = 0;
  std::int64_t sent = 0;  // what the meter counts: the held bytes go right after its last question
  bool failed = false;
  // The host's Cancel (or a quit from a display callback) is asked before
  // the first block and after every block, and always before the end mark.
  bool stopped = meter && m_meter.StopAsked() != 0;
  auto send = [&](char* bytes, std::size_t n) {
    // bytes is in chunk, with the room for the held bytes in front of it.
    char* const from = bytes - held_bytes;
    std::memcpy(from, held, held_bytes);
    const std::size_t all = held_bytes + n;
    const std::size_t now = all > kEndMarkBytes ? all - kEndMarkBytes : 0;
    if (now > 0 && SendRaw(from, static_cast<int>(now)) != static_cast<int>(now)) {
      failed = true;
      return false;
    }
    held_bytes = all - now;
    std::memcpy(held, from + now, held_bytes);
    sent += static_cast<std::int64_t>(n);
    if (meter && m_meter.Update(ClampToInt(sent)) != 0) {
      stopped = true;
      return false;
    }
    return true;
  };
  // Each file's bytes: one chunk per read.
  for (std::FILE* file : {m_headerFile, attachments ? m_attachFile : nullptr}) {
    if (file == nullptr || failed || stopped) continue;
    std::rewind(file);
    Chunks<decltype(send)> chunks(chunk, send);
    for (;;) {
      std::size_t room = 0;
      char* into = chunks.Room(&room);
      const size_t got = std::fread(into, 1, room, file);
      if (got == 0) {
        // A read error is not the end of the message: what follows the
        // missing bytes would never reach the server.
        if (std::ferror(file) != 0) {
          NoteSocketErrno(errno);
          failed = true;
        }
        break;
      }
      if (!chunks.Commit(got)) break;
    }
    // The parts still to encode go on in the attachment file's last chunk.
    if (file == m_attachFile && encode_later && !failed && !stopped) {
      // Whatever the parts add goes behind what the file holds.
      const bool at_end = std::fseek(m_attachFile, 0, SEEK_END) == 0;
      auto tee = [&](std::string_view bytes) {
        if (!at_end || std::fwrite(bytes.data(), 1, bytes.size(), m_attachFile) != bytes.size()) {
          ReportWriteFailure();
          failed = true;
          return false;
        }
        return chunks.Append(bytes);
      };
      for (const AttachedFile& record : m_attachList) {
        if (failed || stopped) break;
        if (!EncodedWhileSent(record) || !tee(PartHead(record, m_boundary))) continue;
        PartEncoder encoder(record.content.fd());
        for (std::string_view lines = encoder.Next(); !lines.empty(); lines = encoder.Next()) {
          if (!tee(lines)) break;
        }
        if (encoder.failed() && !failed) {
          // The part is cut short and the server already has its start: the
          // message must not end as if it were whole.
          SetLastMsg(kE2307, record.path.c_str(), std::strerror(encoder.error()));
          failed = true;
        }
      }
      if (!failed && !stopped && tee(closing) && std::fflush(m_attachFile) != 0) {
        ReportWriteFailure();
        failed = true;
      }
    }
    if (!failed && !stopped) chunks.Finish();
  }
  if (meter && total > 0) m_meter.Hide();
  // A quit from the display's last callback still comes in time.
  if (meter && m_meter.StopRequested()) stopped = true;
  if (!failed && !stopped && held_bytes > 0) {
    failed = SendRaw(held, static_cast<int>(held_bytes)) != static_cast<int>(held_bytes);
  }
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
