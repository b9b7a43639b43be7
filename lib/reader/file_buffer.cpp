// The line buffer over the message file and the read window of one part.
// prev_pos and cur_pos count the bytes the line readers consume, so during a
// scan they are file offsets: the structure scan records part boundaries
// from them without asking the file where it is.
#include <cstdio>

#include "frame/trace.h"
#include "reader/mail_reader.h"

namespace wrenmail {
namespace {

constexpr int kLineBufferSize = 1024;
constexpr int kLongLineGrowth = 512;

}  // namespace

CMailReader::CMailReader() = default;

CMailReader::~CMailReader() { Close(); }

void CMailReader::AdoptMessageFile(std::FILE* file) {
  if (m_file != nullptr && m_file != file) std::fclose(m_file);
  m_file = file;
  m_lineBuf.clear();
}

bool CMailReader::SeekFile(int64_t offset, int whence) {
  if (m_file == nullptr) return false;
  if (whence == SEEK_SET && offset < 0) return false;
  return fseeko(m_file, static_cast<off_t>(offset), whence) == 0;
}

void CMailReader::SetReadParms(int32_t base, int32_t end, int32_t pos) {
  WriteTrace("Set Read Parms(%ld, %ld, %ld)\n", static_cast<long>(base), static_cast<long>(end),
             static_cast<long>(pos));
  const bool moved = SeekFile(static_cast<int64_t>(base) + pos, SEEK_SET);
  m_readpos = pos;
  m_readend = end;
  m_lineBuf.clear();
  m_rawAtLineStart = true;
  m_decoded.clear();
  m_decodedAt = 0;
  if (!moved) {
    WriteTrace("Set Read Parms error: cannot set file pos\n");
  } else {
    WriteTrace("Read Parms(%ld, %ld, %ld)\n", static_cast<long>(ftello(m_file)),
               static_cast<long>(m_readpos), static_cast<long>(m_readend));
  }
}

int CMailReader::ReadFile(char* buffer, int length) {
  if (m_file == nullptr || m_readpos >= m_readend || buffer == nullptr) return -1;
  if (length < 0) length = 0;
  if (static_cast<int64_t>(m_readpos) + length > m_readend) length = m_readend - m_readpos;
  const size_t got = std::fread(buffer, 1, static_cast<size_t>(length), m_file);
  if (got > 0) m_readpos += static_cast<int32_t>(got);
  WriteTrace("ReadFile: (%ld, %ld, %ld)\n", static_cast<long>(m_readpos),
             static_cast<long>(m_readend), static_cast<long>(got));
  return static_cast<int>(got);
}

int CMailReader::FillBuffer() {
  if (m_file == nullptr) return 0;
  // The buffer holds about 1024 bytes; only a line still without its end
  // makes it grow, 512 bytes per call.
  int room = kLineBufferSize - static_cast<int>(m_lineBuf.size());
  if (room <= 0) room = kLongLineGrowth;
  const size_t old_size = m_lineBuf.size();
  m_lineBuf.resize(old_size + static_cast<size_t>(room));
  const size_t got = std::fread(m_lineBuf.data() + old_size, 1, static_cast<size_t>(room), m_file);
  m_lineBuf.resize(old_size + got);
  return static_cast<int>(got);
}

void CMailReader::ConsumeLine(int32_t n) {
  prev_pos = cur_pos;
  cur_pos += n;
  if (n > 0) m_lineBuf.erase(0, static_cast<size_t>(n));
}

void CMailReader::EmptyLineBuffer() {
  prev_pos = cur_pos;
  cur_pos += static_cast<int32_t>(m_lineBuf.size());
  m_lineBuf.clear();
}

int CMailReader::InitializeFileBuffer(int32_t start) {
  WriteTrace("CPop3::InitializeFileBuffer. Start = %ld\n", static_cast<long>(start));
  SeekFile(start, SEEK_SET);
  m_lineBuf.clear();
  return FillBuffer();
}

void CMailReader::ResetFilePointer() {
  WriteTrace("CPop3::ResetFilePointer\n");
  m_lineBuf.clear();
  prev_pos = 0;
  cur_pos = 0;
  if (m_file != nullptr) SeekFile(0, SEEK_SET);
}

void CMailReader::SetToEndOfFile() {
  WriteTrace("CPop3::SetToEndOfFile, prev_pos = %d, cur_pos = %d\n", prev_pos, cur_pos);
  SeekFile(0, SEEK_END);
  m_lineBuf.clear();
  WriteTrace("CPop3::SetToEndOfFile, prev_pos = %d, cur_pos = %d\n", prev_pos, cur_pos);
}

}  // namespace wrenmail
