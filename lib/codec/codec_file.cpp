#include "codec/codec_file.h"

namespace wrenmail {
namespace {

constexpr std::size_t kStreamBufferBytes = 64 * 1024;

}  // namespace

CodecFile::~CodecFile() {
  if (m_file != nullptr) std::fclose(m_file);
}

char CodecFile::Open(const char* path, char mode) {
  if (m_file != nullptr) std::fclose(m_file);
  m_outputCount = 0;
  m_writeFailed = false;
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
  // The codecs read a line's worth at a time; a large stream buffer makes
  // that few system calls.
  if (m_streamBuffer == nullptr) m_streamBuffer.reset(new char[kStreamBufferBytes]);
  std::setvbuf(m_file, m_streamBuffer.get(), _IOFBF, kStreamBufferBytes);
  return codec_mode;
}

std::size_t CodecFile::Read(unsigned char* dest, std::size_t n) {
  // A short read before the end (a pipe, a signal) is topped up, so only the
  // last block of a file comes out short.
  std::size_t got = 0;
  while (m_file != nullptr && got < n) {
    const std::size_t more = std::fread(dest + got, 1, n - got, m_file);
    if (more == 0) {
      // A failed read looks like the end of the file to the caller; Close
      // tells them apart, so a cut-off content is never taken for all of it.
      if (std::ferror(m_file) != 0) m_readFailed = true;
      break;
    }
    got += more;
  }
  return got;
}

void CodecFile::WriteOutput() {
  const auto count = static_cast<std::size_t>(m_outputCount);
  if (count > 0 && std::fwrite(m_output, 1, count, m_file) != count) m_writeFailed = true;
  m_outputCount = 0;
}

void CodecFile::Advance(int n) {
  m_outputCount += n;
  if (m_outputCount >= kFlushAt) WriteOutput();
}

bool CodecFile::Close(bool write_rest) {
  if (m_file == nullptr) return false;
  if (write_rest) WriteOutput();
  bool ok = !m_writeFailed && !m_readFailed;
  if (std::fclose(m_file) != 0) ok = false;
  m_file = nullptr;
  m_outputCount = 0;
  m_writeFailed = false;
  m_readFailed = false;
  return ok;
}

}  // namespace wrenmail
