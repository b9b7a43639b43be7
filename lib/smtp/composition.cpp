// A message composed from the session's mail state: the header block with
// its Date line, the MIME shape around the body, dot doubling and the
// terminator into the header file, then DATA and the final reply.
#include <string>

#include "frame/library_state.h"
#include "frame/messages.h"
#include "frame/trace.h"
#include "smtp/csmtp.h"
#include "smtp/date_line.h"
#include "smtp/header_words.h"
#include "smtp/line_break.h"
#include "smtp/mail_clock.h"
#include "smtp/message_shape.h"
#include "smtp/wire_text.h"

namespace wrenmail {
namespace {

// The zone of generated Date lines: worked out once from the local offset
// and then shared by every message of every session until a caller sets
// another text.
const std::string& TimeZoneText(std::time_t now) {
  std::string& zone = State().time_zone;
  if (zone.empty()) zone = ZoneText(UtcBreakdown(now), LocalBreakdown(now));
  return zone;
}

bool Flushed(std::FILE* file) { return std::fflush(file) == 0 && std::ferror(file) == 0; }

}  // namespace

int CSmtp::SendFinalMail(const char* body) {
  WriteTrace("Send Final Mail\n");
  // A line break here would end the header line early and let the rest of
  // the text become header lines of the caller's choosing.
  if (RefuseLineBreak(m_subject, m_subject.c_str()) || RefuseLineBreak(m_date, m_date.c_str())) {
    Abort();
    return -1;
  }
  const std::time_t now = MailNow();
  // Names and a subject that are not ASCII go out as encoded words; ASCII
  // text is written exactly as given.
  std::string header = "From: " + AddressListFor(m_fromHeader, m_charset, 6) + "\r\n";
  header += "To: " + AddressListFor(m_to, m_charset, 4) + "\r\n";
  if (!m_cc.empty()) header += "CC: " + AddressListFor(m_cc, m_charset, 4) + "\r\n";
  header += "Subject: " + HeaderTextFor(m_subject, m_charset, 9) + "\r\n";
  if (!m_date.empty()) {
    header += "Date: " + m_date + "\r\n";
  } else {
    const std::string& zone = TimeZoneText(now);
    if (RefuseLineBreak(zone, zone.c_str())) {
      Abort();
      return -1;
    }
    header += "Date: " + DateValue(LocalBreakdown(now)) + zone + "\r\n";
  }
  return MailData(header, TextOrEmpty(body));
}

int CSmtp::MailData(const std::string& header_block, std::string_view body) {
  WriteTrace("CSmtp::MailData. State = %d\n", static_cast<int>(m_state));
  if (OpenTempFile(TempFile::kHeader) != 0) {
    Abort();
    return -1;
  }
  const std::string wire_body = WithCrLfLineEnds(body);
  // The body goes out unencoded: holding the boundary, it would end its part
  // early and add parts of its own (RFC 2046, 5.1.1).
  if (!m_attachList.empty() && wire_body.find(m_boundary) != std::string::npos) {
    SetLastMsg(kE2015, "the message body");
    Abort();
    return -1;
  }
  MessageParts parts;
  parts.header_block = header_block;
  parts.body = wire_body;
  parts.boundary = m_boundary;
  parts.charset = m_charset;
  parts.encoding = m_encoding;
  parts.has_attachments = !m_attachList.empty();
  WriteTrace("%s", ShapeTrace(ShapeOf(parts)));
  const std::string text = ComposeMessage(parts);
  TraceText(text.c_str());

  // Parts encoded while they are sent bring the closing delimiter with them
  // (send_files.cpp).
  bool encoded_later = false;
  for (const AttachedFile& record : m_attachList) encoded_later = encoded_later || record.content.IsOpen();
  bool written = WriteDotDoubled(m_headerFile, text);
  if (written && parts.has_attachments && !encoded_later) {
    const std::string closing = "--" + m_boundary + "--\r\n.\r\n";
    written = std::fseek(m_attachFile, 0, SEEK_END) == 0 &&
              std::fwrite(closing.data(), 1, closing.size(), m_attachFile) == closing.size() &&
              Flushed(m_attachFile);
  } else if (written && !parts.has_attachments) {
    written = std::fwrite("\r\n.\r\n", 1, 5, m_headerFile) == 5;
  }
  if (!written || !Flushed(m_headerFile)) {
    ReportWriteFailure();
    Abort();
    return -1;
  }

  if (OpenData() != 0) {
    Abort();
    return -1;
  }
  int result = -1;
  if (SendMailFiles() > 0 && GetReply() == 2) {
    result = 0;
  } else {
    SetLastMsg(kE2102, LastReply());
  }
  // A send that failed part way has already dropped the connection; there
  // is no idle state to return to then.
  if (m_state != SmtpState::kNoConnection) EnterState(SmtpState::kReady);
  ClearMail();
  return result;
}

}  // namespace wrenmail
