// One call that sends a whole mail: envelope, attachments, subject and the
// composed message, abandoned with RSET at the first step that fails so the
// session is idle and empty afterwards whatever happened.
#include <string_view>

#include "frame/messages.h"
#include "frame/trace.h"
#include "smtp/csmtp.h"
#include "smtp/line_break.h"

namespace wrenmail {
namespace {

bool Given(const char* text) { return text != nullptr && *text != '\0'; }

}  // namespace

int CSmtp::SendMail(const char* to, const char* cc, const char* bcc, const char* subject, const char* body,
                    const char* attachments) {
  ClearReply();
  ResetState();
  const char* const new_subject = TextOrEmpty(subject);
  // Refused before anything is announced or encoded: a subject holding a
  // line break could add header lines of its own.
  int result = RefuseLineBreak(new_subject, new_subject) ? -1 : 0;
  if (result == 0) result = MailFrom();
  if (result == 0) result = MailTos(to, RecipientKind::kTo);
  if (result == 0 && Given(cc)) result = MailTos(cc, RecipientKind::kCc);
  if (result == 0 && Given(bcc)) result = MailTos(bcc, RecipientKind::kBcc);
  if (result == 0 && Given(attachments)) result = AttachFileList(attachments);
  if (result != 0) {
    // A connection already dropped (an open DATA abandoned by ResetState)
    // has nothing to reset; the session stays without one, and says so.
    if (m_state == SmtpState::kNoConnection) {
      ClearMail();
    } else {
      Abort();
    }
    return result;
  }
  if (Given(subject)) m_subject = subject;
  return SendFinalMail(body);
}

}  // namespace wrenmail
