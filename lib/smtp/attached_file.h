// One attachment of the mail being built: where its file is and the part
// header lines it is sent with. The list of them belongs to the session.
#pragma once

#include <unistd.h>

#include <string>
#include <utility>

namespace wrenmail {

// The open file of a part that is encoded while the message is sent: opened
// when the part is added, so a file that cannot be read fails there, and
// closed with the record.
class OpenedContent {
 public:
  OpenedContent() = default;
  OpenedContent(int fd, long long size) : m_fd(fd), m_size(size) {}
  ~OpenedContent() {
    if (m_fd >= 0) ::close(m_fd);
  }
  OpenedContent(OpenedContent&& other) noexcept
      : m_fd(std::exchange(other.m_fd, -1)), m_size(std::exchange(other.m_size, 0)) {}
  OpenedContent& operator=(OpenedContent&& other) noexcept {
    if (this != &other) {
      if (m_fd >= 0) ::close(m_fd);
      m_fd = std::exchange(other.m_fd, -1);
      m_size = std::exchange(other.m_size, 0);
    }
    return *this;
  }
  OpenedContent(const OpenedContent&) = delete;
  OpenedContent& operator=(const OpenedContent&) = delete;

  bool IsOpen() const { return m_fd >= 0; }
  int fd() const { return m_fd; }
  long long size() const { return m_size; }  // when it was opened

 private:
  int m_fd = -1;
  long long m_size = 0;
};

struct AttachedFile {
  std::string name;            // file name without directories
  std::string path;            // the caller's path, trimmed
  std::string typeLine;        // content-type line, CR LF included
  std::string encodingLines;   // transfer encoding (and disposition) lines
  int encode = 0;              // 1: base64, 0: copied unchanged
  // Open only for a part whose content goes out as the message is sent
  // (the attachment list of smtp_SendMail); such a part is written into
  // the attachment file while it is sent, not when it is added.
  OpenedContent content;
};

}  // namespace wrenmail
