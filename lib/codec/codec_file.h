// The file behind a codec and its output buffer: opened in one of three
// modes, always binary; decoded bytes are collected and written in blocks; a
// failed read or write is remembered so Close can report it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

namespace wrenmail {

class CodecFile {
 public:
  // Decoded bytes are written once this many are held: few writes for a
  // large part. The buffer keeps room for the three bytes a base64 group
  // always stores.
  static constexpr int kFlushAt = 16 * 1024 - 4;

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

  // Reads up to n bytes, topping up short reads; fewer only at the end.
  std::size_t Read(unsigned char* dest, std::size_t n);

  // Where the next decoded bytes go; at least three bytes of room.
  unsigned char* OutputTail() { return m_output + m_outputCount; }
  // Counts n bytes stored at OutputTail() and writes the block when full.
  void Advance(int n);
  void Put(unsigned char byte) {
    m_output[m_outputCount] = byte;
    Advance(1);
  }

  // Writes what is buffered (when write_rest) and closes. Returns false when
  // any write or the close failed.
  bool Close(bool write_rest);

 private:
  void WriteOutput();

  unsigned char m_output[kFlushAt + 4];
  int m_outputCount = 0;
  bool m_writeFailed = false;
  bool m_readFailed = false;
  std::FILE* m_file = nullptr;
  // The stream's own buffer, larger than stdio's default; it outlives every
  // file opened with it.
  std::unique_ptr<char[]> m_streamBuffer;
};

}  // namespace wrenmail
