#include "codec/codec_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wrenmail {

CodecFile::~CodecFile() {
  if (m_file != nullptr) std::fclose(m_file);
}

char CodecFile::Open(const char* path, char mode) {
  if (m_file != nullptr) std::fclose(m_file);
  m_outputCount = 0;
  m_inputStart = 0;
  m_inputEnd = 0;
  m_inputEnded = false;
  m_writeFailed = false;
  m_writeErrno = 0;
  m_readFailed = false;
  const char* open_mode = "rb";
  char codec_mode = 'r';
  if (mode == 'W') {
    open_mode = "wb";
    codec_mode = 'w';
  } else if (mode == 'w') {
    // Writing over an existing file without truncating it first; "r+b" is the
    // one stdio mode that does that and fails when the file is missing.
    open_mode = "r+b";
    codec_mode = 'w';
  }
  m_file = std::fopen(path != nullptr ? path : "", open_mode);
  if (m_file == nullptr) return 0;
  if (m_block == nullptr) m_block.reset(new unsigned char[kBlockBytes]);
  m_output = m_block.get();
  // Both directions move whole blocks of their own, so a stdio buffer would
  // only add a copy of every byte: reads go to the descriptor, and each
  // block written goes out in one call.
  std::setvbuf(m_file, nullptr, _IONBF, 0);
  return codec_mode;
}

std::size_t CodecFile::Fill(std::size_t wanted) {
  if (wanted > static_cast<std::size_t>(kBlockBytes)) wanted = kBlockBytes;
  if (InputCount() >= wanted || m_file == nullptr) return InputCount();
  // What is left of the last block moves to the front; the rest of the
  // block is free for the next read.
  const std::size_t left = InputCount();
  if (left > 0 && m_inputStart > 0) std::memmove(m_block.get(), m_block.get() + m_inputStart, left);
  m_inputStart = 0;
  m_inputEnd = left;
  const int fd = fileno(m_file);
  // A short read before the end (a pipe, a signal) is topped up, so only
  // the last bytes of a file come out short.
  while (!m_inputEnded && m_inputEnd < wanted) {
    const ssize_t got = ::read(fd, m_block.get() + m_inputEnd, kBlockBytes - m_inputEnd);
    if (got > 0) {
      m_inputEnd += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      // A failed read looks like the end of the file to the caller; Close
      // tells them apart, so a cut-off content is never taken for all of it.
      if (got < 0) m_readFailed = true;
      m_inputEnded = true;
    }
  }
  return InputCount();
}

void CodecFile::WriteOutput() {
  const auto count = static_cast<std::size_t>(m_outputCount);
  if (count > 0 && std::fwrite(m_output, 1, count, m_file) != count) NoteWriteFailure();
  m_outputCount = 0;
}

void CodecFile::NoteWriteFailure() {
  // The first failure is the cause; later writes only fail after it.
  if (!m_writeFailed) m_writeErrno = errno;
  m_writeFailed = true;
}

bool CodecFile::Close(bool write_rest) {
  if (m_file == nullptr) return false;
  if (write_rest) WriteOutput();
  if (std::fclose(m_file) != 0) NoteWriteFailure();
  const bool ok = !m_writeFailed && !m_readFailed;
  // The caller is told why through errno; nothing below may change it.
  if (m_writeFailed) errno = m_writeErrno;
  m_file = nullptr;
  m_outputCount = 0;
  m_inputStart = 0;
  m_inputEnd = 0;
  m_inputEnded = false;
  m_writeFailed = false;
  m_writeErrno = 0;
  m_readFailed = false;
  return ok;
}

}  // namespace wrenmail
