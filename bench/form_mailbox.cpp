// The mailbox commands: each opens its own POP3 session, does one thing,
// shows the result and quits, so a deletion is final at once. Also the
// mail file viewer, which needs no server.
#include "library_text.h"
#include "logon.h"
#include "mail_form.h"
#include "mail_number_dialog.h"
#include "mail_viewer_dialog.h"
#include "open_mail_file_dialog.h"
#include "prompts.h"
#include "result_dialog.h"
#include "wait_cursor.h"
#include "wrenmail.h"

namespace {
constexpr int kReplyBuffer = 512;
}

bool MailForm::askMailNumber(int& number) {
  MailNumberDialog dialog(0, this);
  if (ActivePrompts().runDialog(dialog) != QDialog::Accepted) return false;
  number = dialog.number();
  return true;
}

void MailForm::viewMail(int handle) {
  MailViewerDialog viewer(handle, this);
  ActivePrompts().runDialog(viewer);
}

void MailForm::mailBoxStatus() {
  WaitCursor wait;
  takeControls();
  const int handle = Pop3Logon(m_settings, m_log, this);
  if (handle > 0) {
    const int rc = pop3_MailStatus(handle);
    logLastMessage();
    if (rc >= 0) {
      // The server's status line, not the count alone.
      char reply[kReplyBuffer] = {};
      pop3_GetReply(handle, reply, sizeof reply);
      ResultDialog result(FromLibraryText(reply), this);
      ActivePrompts().runDialog(result);
    }
    pop3_Quit(handle);
  }
  showMembers();
}

void MailForm::listMail() {
  WaitCursor wait;
  takeControls();
  const int handle = Pop3Logon(m_settings, m_log, this);
  if (handle > 0) {
    const int rc = pop3_ListMails(handle);
    logLastMessage();
    if (rc > 0) {
      char results[kReplyBuffer] = {};
      pop3_GetResults(handle, results, sizeof results);
      ResultDialog result(FromLibraryText(results), this);
      ActivePrompts().runDialog(result);
    } else {
      tell(QStringLiteral("List Mail"), LibraryLastMessage());
    }
    pop3_Quit(handle);
  }
  showMembers();
}

void MailForm::retrieveMail() { retrieve(Fetch::kWholeMessage); }

void MailForm::quickScanMail() { retrieve(Fetch::kHeaderOnly); }

void MailForm::retrieve(Fetch fetch) {
  takeControls();
  int number = 0;
  if (!askMailNumber(number)) return;
  if (number < 0) return;
  WaitCursor wait;
  const int handle = Pop3Logon(m_settings, m_log, this);
  if (handle > 0) {
    // A number of 0 goes to the server as it is: its refusal is the answer.
    const int rc = fetch == Fetch::kWholeMessage ? pop3_RetrieveMail(handle, number)
                                                 : pop3_QuickScanMail(handle, number);
    logLastMessage();
    if (rc > 0) {
      viewMail(handle);
    } else if (rc == 0) {
      tell(QStringLiteral("Retrieve Mail"), QStringLiteral("No such mail number(%1)").arg(number));
    } else {
      tell(QStringLiteral("Retrieve Mail Error"), LibraryLastMessage());
    }
    pop3_Quit(handle);
    logLastMessage();
  }
  showMembers();
}

void MailForm::deleteMail() {
  takeControls();
  int number = 0;
  if (!askMailNumber(number) || number <= 0) return;
  WaitCursor wait;
  const int handle = Pop3Logon(m_settings, m_log, this);
  if (handle > 0) {
    const int rc = pop3_DeleteMail(handle, number);
    logLastMessage();
    pop3_Quit(handle);  // makes the deletion final
    logLastMessage();
    tell(QStringLiteral("Delete Mail"), rc == 0
                                            ? QStringLiteral("Delete mail # %1 successful.").arg(number)
                                            : QStringLiteral("Delete mail # %1 failed.").arg(number));
  }
  showMembers();
}

void MailForm::retrieveToFile() {
  takeControls();
  int number = 0;
  if (!askMailNumber(number)) return;
  const QString path = ActivePrompts().chooseOpenFile(this, QString(), false);
  if (path.isEmpty()) return;
  if (number > 0) {
    WaitCursor wait;
    const int handle = Pop3Logon(m_settings, m_log, this);
    if (handle > 0) {
      pop3_RetrieveIntoFile(handle, number, ToLibraryPath(path).constData(), 1);
      pop3_Quit(handle);
    }
  }
  showMembers();
}

void MailForm::lastMailRead() {
  WaitCursor wait;
  takeControls();
  const int handle = Pop3Logon(m_settings, m_log, this);
  if (handle > 0) {
    const int rc = pop3_LastMailRead(handle);
    logLastMessage();
    if (rc >= 0) {
      MailNumberDialog shown(rc, this);
      ActivePrompts().runDialog(shown);
    }
    pop3_Quit(handle);
  }
  showMembers();
}

void MailForm::openMailFile() {
  takeControls();
  OpenMailFileDialog dialog(
      [this](const QString& fileName) {
        const int handle = pop3_NewHandle();
        if (handle <= 0) return;
        {
          WaitCursor wait;
          if (pop3_OpenMailFile(handle, ToLibraryPath(fileName).constData()) != 0) {
            pop3_Quit(handle);
            return;
          }
        }
        viewMail(handle);
        pop3_Quit(handle);
      },
      this);
  ActivePrompts().runDialog(dialog);
  showMembers();
}
