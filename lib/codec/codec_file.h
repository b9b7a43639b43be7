// The file behind a codec and its buffers: opened in one of three modes,
// always binary; the bytes to encode are read in large blocks, decoded bytes
// are collected and written in large blocks; a failed read or write is
// remembered so Close can report it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

namespace wrenmail {

class CodecFile {
 public:
  // Size of the one block buffer: what a read brings in, what a write of
  // decoded bytes takes out.
  static constexpr int kBlockBytes = 64 * 1024;
  // Decoded bytes are written once this many are held: few writes for a
  // large part. The buffer keeps room for the three bytes a base64 group
  // always stores.
  static constexpr int kFlushAt = kBlockBytes - 4;

  CodecFile() = default;
  ~CodecFile();  // closes without writing what is still buffered
  CodecFile(const CodecFile&) = delete;
  CodecFile& operator=(const CodecFile&) = delete;

  // mode 'W': create or truncate for writing; 'w': write into an existing
  // file from its start; anything else: read. Returns the codec mode, 'w' or
  // 'r', or 0 with errno set when the file cannot be opened. A file still
  // open is closed first.
  char Open(const char* path, char mode);
  bool IsOpen() const { return m_file != nullptr; }

  // Read mode. The bytes read and not yet taken, at most kBlockBytes.
  const unsigned char* Input() const { return m_block.get() + m_inputStart; }
  std::size_t InputCount() const { return m_inputEnd - m_inputStart; }
  void Take(std::size_t n) { m_inputStart += n; }
  // Reads on until at least wanted bytes (at most kBlockBytes) are held, or
  // the file ends or fails; returns InputCount(). Reads go straight into the
  // block, a whole block at a time where the file allows.
  std::size_t Fill(std::size_t wanted);

  // Write mode. Where the next decoded bytes go; at least three bytes of room.
  unsigned char* OutputTail() { return m_output + m_outputCount; }
  // Counts n bytes stored at OutputTail() and writes the block when full.
  // Inline: the decoders call it once per group.
  void Advance(int n) {
    m_outputCount += n;
    if (m_outputCount >= kFlushAt) WriteOutput();
  }
  // How many three-byte groups fit at OutputTail() before the block must be
  // written: at least one, so a decoder can store a run of groups through
  // its own pointer and count them once. The block keeps a byte of room
  // past the last of them, for a group stored as four bytes.
  int GroupRoom() const { return (kFlushAt - m_outputCount + 2) / 3; }
  void Put(unsigned char byte) {
    m_output[m_outputCount] = byte;
    Advance(1);
  }

  // Writes what is buffered (when write_rest) and closes. Returns false when
  // any write or the close failed; after a failed write errno is the first
  // write's cause (EFBIG, ENOSPC...), so a caller can name it.
  bool Close(bool write_rest);

 private:
  void WriteOutput();
  void NoteWriteFailure();

  // Read mode: the block of bytes to encode; write mode: the decoded bytes
  // not yet written (m_output). Made at the first Open and kept until the
  // object goes, so a codec allocates once whatever the size of the file.
  std::unique_ptr<unsigned char[]> m_block;
  unsigned char* m_output = nullptr;
  int m_outputCount = 0;
  std::size_t m_inputStart = 0;
  std::size_t m_inputEnd = 0;
  bool m_inputEnded = false;
  bool m_writeFailed = false;
  int m_writeErrno = 0;
  bool m_readFailed = false;
  std::FILE* m_file = nullptr;
};

}  // namespace wrenmail
