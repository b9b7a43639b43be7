// The mailbox commands: each opens its own POP3 session, does one thing,
// shows the result and quits, so a deletion is final at once. Also the
// mail file viewer, which needs no server. Every library call runs on the
// library's thread, its last message read there right after it.
#include <stdio.h>

#include <QFileInfo>
#include <QTemporaryFile>

#include "library_text.h"
#include "library_thread.h"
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

// The session's last reply (pop3_GetReply) or result lines (pop3_GetResults).
QString SessionText(int (*getter)(int, char*, int), int handle) {
  // Runs the getter on the library's thread into a zeroed buffer, so the text is terminated even
  // if the getter writes nothing.
  return OnLibrary([&] {
    char text[kReplyBuffer] = {};
    getter(handle, text, sizeof text);
    return FromLibraryText(text);
  });
}

}  // namespace

// Returns false when the user cancels, leaving `number` as it was. The number is not checked here;
// each caller decides which values to send.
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

// The answer to QUIT goes into the log when `logAnswer`.
void MailForm::quitPop3(int handle, bool logAnswer) {
  const LibraryResult quit = CallLibrary([handle] { return pop3_Quit(handle); });
  if (logAnswer) appendLog(quit.message);
}

void MailForm::mailBoxStatus() {
  WaitCursor wait;
  takeControls();
  const int handle = Pop3Logon(m_settings, m_log, this);
  // Only a handle above zero is used for the session; any other value ends the command with no
  // POP3 call.
  if (handle > 0) {
    const LibraryResult status = CallLibrary([handle] { return pop3_MailStatus(handle); });
    appendLog(status.message);
    if (status.rc >= 0) {
      // The server's status line, not the count alone.
      ResultDialog result(SessionText(pop3_GetReply, handle), this);
      ActivePrompts().runDialog(result);
    }
    quitPop3(handle, false);
  }
  showMembers();
}

void MailForm::listMail() {
  WaitCursor wait;
  takeControls();
  const int handle = Pop3Logon(m_settings, m_log, this);
  if (handle > 0) {
    const LibraryResult list = CallLibrary([handle] { return pop3_ListMails(handle); });
    appendLog(list.message);
    // A positive result shows the result lines. Zero reports the library's message as information,
    // and a negative result reports it as an error.
    if (list.rc > 0) {
      ResultDialog result(SessionText(pop3_GetResults, handle), this);
      ActivePrompts().runDialog(result);
    } else if (list.rc == 0) {
      tell(QStringLiteral("List Mail"), list.message);
    } else {
      ActivePrompts().showError(this, QStringLiteral("List Mail"), list.message);
    }
    quitPop3(handle, false);
  }
  showMembers();
}

void MailForm::retrieveMail() { retrieve(Fetch::kWholeMessage); }

void MailForm::quickScanMail() { retrieve(Fetch::kHeaderOnly); }

void MailForm::retrieve(Fetch fetch) {
  takeControls();
  int number = 0;
  if (!askMailNumber(number)) return;
  // A negative number ends the command before any logon. The wait cursor starts only after the
  // number dialog closes.
  if (number < 0) return;
  WaitCursor wait;
  const int handle = Pop3Logon(m_settings, m_log, this);
  if (handle > 0) {
    // A number of 0 goes to the server as it is: its refusal is the answer.
    const LibraryResult got = CallLibrary([&] {
      return fetch == Fetch::kWholeMessage ? pop3_RetrieveMail(handle, number)
                                           : pop3_QuickScanMail(handle, number);
    });
    appendLog(got.message);
    // Above zero the message is shown; zero is reported as an unknown mail number.
    if (got.rc > 0) {
      viewMail(handle);
    } else if (got.rc == 0) {
      tell(QStringLiteral("Retrieve Mail"), QStringLiteral("No such mail number(%1)").arg(number));
    } else {
      ActivePrompts().showError(this, QStringLiteral("Retrieve Mail Error"), got.message);
    }
    quitPop3(handle, true);
  }
  showMembers();
}

void MailForm::deleteMail() {
  takeControls();
  int number = 0;
  // Zero and negative numbers end the command silently, before the question and any logon.
  if (!askMailNumber(number) || number <= 0) return;
  if (!ActivePrompts().askYesNo(
          this, QStringLiteral("Delete Mail"),
          QStringLiteral("Delete mail # %1 from the server? This cannot be undone.").arg(number))) {
    return;
  }
  WaitCursor wait;
  const int handle = Pop3Logon(m_settings, m_log, this);
  if (handle > 0) {
    const LibraryResult deleted = CallLibrary([&] { return pop3_DeleteMail(handle, number); });
    appendLog(deleted.message);
    quitPop3(handle, true);  // makes the deletion final
    // Here success is a result of exactly zero, unlike retrieval's positive result. The library's
    // own message is already in the log, so the dialogs give only the outcome.
    if (deleted.rc == 0) {
      tell(QStringLiteral("Delete Mail"), QStringLiteral("Delete mail # %1 successful.").arg(number));
    } else {
      ActivePrompts().showError(this, QStringLiteral("Delete Mail"),
                                QStringLiteral("Delete mail # %1 failed.").arg(number));
    }
  }
  showMembers();
}

// The message goes into a new file beside the chosen one and takes its
// name only when it is complete: a stopped or failed retrieval leaves the
// chosen file as it was.
void MailForm::retrieveToFile() {
  takeControls();
  int number = 0;
  if (!askMailNumber(number)) return;
  const QString path = ActivePrompts().chooseOpenFile(this, QString(), false);
  if (path.isEmpty()) return;
  // A number of zero or less ends here, after the file was chosen, with no logon and no message.
  if (number > 0) {
    WaitCursor wait;
    const int handle = Pop3Logon(m_settings, m_log, this);
    if (handle > 0) {
      // A hidden file in the chosen file's folder, so the final rename never crosses folders. For
      // /mail/box.eml the name is like /mail/.box.eml.XXXXXX.part, with the six X's replaced.
      QTemporaryFile partial(QFileInfo(path).absolutePath() + QStringLiteral("/.") +
                             QFileInfo(path).fileName() + QStringLiteral(".XXXXXX.part"));
      // Starts as a failure, so a partial file that cannot be created skips the rename.
      LibraryResult got{-1, QString()};
      if (partial.open()) {
        // open() creates the file under a unique name. It is closed so the library can write it by
        // path, and the object still deletes it at scope end unless told not to.
        partial.close();
        const QByteArray partialPath = ToLibraryPath(partial.fileName());
        got = CallLibrary(
            [&] { return pop3_RetrieveIntoFile(handle, number, partialPath.constData(), 1); });
      } else {
        got.message = partial.errorString();
      }
      appendLog(got.message);
      quitPop3(handle, false);
      // Only a non-negative result is renamed over the chosen path.
      const bool kept =
          got.rc >= 0 && ::rename(QFile::encodeName(partial.fileName()).constData(),
                                  QFile::encodeName(path).constData()) == 0;
      if (kept) {
        // The file now lives at `path`; this stops the destructor from removing it by the old
        // name.
        partial.setAutoRemove(false);
        const QString where = QStringLiteral("Mail # %1 saved to %2").arg(number).arg(path);
        appendLog(where);
        tell(QStringLiteral("RetrieveToFile"), where);
      } else {
        ActivePrompts().showError(
            this, QStringLiteral("RetrieveToFile"),
            QStringLiteral("Mail # %1 was not saved to %2.\n%3").arg(number).arg(path, got.message));
      }
    }
  }
  showMembers();
}

void MailForm::lastMailRead() {
  WaitCursor wait;
  takeControls();
  const int handle = Pop3Logon(m_settings, m_log, this);
  if (handle > 0) {
    const LibraryResult last = CallLibrary([handle] { return pop3_LastMailRead(handle); });
    appendLog(last.message);
    if (last.rc >= 0) {
      // The number dialog is reused to show the library's result as the last read mail number.
      MailNumberDialog shown(last.rc, this);
      ActivePrompts().runDialog(shown);
    }
    quitPop3(handle, false);
  }
  showMembers();
}

void MailForm::openMailFile() {
  takeControls();
  OpenMailFileDialog dialog(
      [this, &dialog](const QString& fileName) {
        if (!QFileInfo(fileName).isFile()) {
          ActivePrompts().showError(&dialog, QStringLiteral("Open Mail File"),
                                    QStringLiteral("No such file: %1").arg(fileName));
          return;
        }
        // No logon is needed: a bare handle reads the file. A handle of zero or less ends this
        // attempt silently.
        const int handle = OnLibrary([] { return pop3_NewHandle(); });
        if (handle <= 0) return;
        LibraryResult opened;
        {
          // The wait cursor covers only the opening of the file, not the viewer that follows.
          WaitCursor wait;
          const QByteArray path = ToLibraryPath(fileName);
          opened = CallLibrary([&] { return pop3_OpenMailFile(handle, path.constData()); });
        }
        if (opened.rc == 0) {
          viewMail(handle);
        } else {
          ActivePrompts().showError(&dialog, QStringLiteral("Open Mail File"), opened.message);
        }
        // QUIT is sent whether or not the file opened.
        quitPop3(handle, false);
      },
      this);
  ActivePrompts().runDialog(dialog);
  showMembers();
}
