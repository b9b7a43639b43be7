/*
 * Builds one mail form's grid of address, subject, message, attachment and log controls, and keeps
 * the string members in step with them. takeControls copies the controls into the members, turning
 * the message's line feeds into CR LF. showMembers writes the members back while m_showing is set,
 * so the fill does not count as typing. m_unsent records typing since the last send, and
 * mayDiscard and closeEvent ask before such a message is lost.
 */
#include "mail_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include "bench_icons.h"
#include "library_text.h"
#include "library_thread.h"
#include "mail_log.h"
#include "mail_settings.h"
#include "mail_setup_dialog.h"
#include "prompts.h"
#include "wrenmail.h"

namespace {

// Item data role holding an attachment's type: 0 for text, 1 for any other file.
constexpr int kTypeRole = Qt::UserRole;

// The library wants CR LF between lines; the edit control gives LF.
QString WithCrLf(const QString& text) {
  // TextForDisplay first turns CR LF and lone CR into LF, so lines that already end in CR LF do
  // not become CR CR LF. For example, "a\r\nb\nc" gives "a\r\nb\r\nc".
  QString result = TextForDisplay(text);
  result.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return result;
}

}  // namespace

MailForm::MailForm(const SettingsStore& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings) {
  setObjectName(QStringLiteral("mailForm"));
  auto* grid = new QGridLayout(this);
  // Puts a caption in column 0 and a new line edit in column 1 of the given row, and returns the
  // edit.
  auto addLine = [this, grid](int row, const QString& name, const QString& label) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    auto* caption = new QLabel(label, this);
    caption->setBuddy(edit);
    grid->addWidget(caption, row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
  };
  // Alt and the underlined letter move to the field.
  m_toEdit = addLine(0, QStringLiteral("to"), QStringLiteral("&TO:"));
  m_ccEdit = addLine(1, QStringLiteral("cc"), QStringLiteral("&CC:"));
  m_bccEdit = addLine(2, QStringLiteral("bcc"), QStringLiteral("&BCC:"));
  m_subjectEdit = addLine(3, QStringLiteral("subject"), QStringLiteral("S&ubject:"));

  auto* messageLabel = new QLabel(QStringLiteral("M&essage"), this);
  grid->addWidget(messageLabel, 4, 0, Qt::AlignTop);
  m_messageEdit = new QPlainTextEdit(this);
  m_messageEdit->setObjectName(QStringLiteral("message"));
  messageLabel->setBuddy(m_messageEdit);
  grid->addWidget(m_messageEdit, 4, 1);

  auto* attachedLabel = new QLabel(QStringLiteral("Attached &Files:"), this);
  grid->addWidget(attachedLabel, 5, 0, Qt::AlignTop);
  m_attachments = new QListWidget(this);
  attachedLabel->setBuddy(m_attachments);
  m_attachments->setObjectName(QStringLiteral("attachments"));
  m_attachments->setViewMode(QListView::ListMode);
  m_attachments->setFlow(QListView::LeftToRight);
  m_attachments->setWrapping(true);
  m_attachments->setResizeMode(QListView::Adjust);  // wraps anew with the width
  m_attachments->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Delete, or Remove on the item's menu, takes a file off before sending.
  auto* remove = new QAction(QStringLiteral("&Remove"), m_attachments);
  remove->setObjectName(QStringLiteral("removeAttachment"));
  remove->setShortcut(QKeySequence::Delete);
  // With WidgetShortcut, Delete removes attachments only while the list has the focus, not while
  // text is being deleted in another field.
  remove->setShortcutContext(Qt::WidgetShortcut);
  connect(remove, &QAction::triggered, this, &MailForm::removeSelectedAttachments);
  m_attachments->addAction(remove);
  // The list's own actions, here Remove, become its right-click menu.
  m_attachments->setContextMenuPolicy(Qt::ActionsContextMenu);
  m_attachments->setIconSize(QSize(16, 16));
  m_attachments->setMaximumHeight(64);
  grid->addWidget(m_attachments, 5, 1);

  auto* logLabel = new QLabel(QStringLiteral("Mail &Log"), this);
  grid->addWidget(logLabel, 6, 0, Qt::AlignTop);
  m_logEdit = new QPlainTextEdit(this);
  logLabel->setBuddy(m_logEdit);
  m_logEdit->setObjectName(QStringLiteral("mailLog"));
  m_logEdit->setReadOnly(true);
  grid->addWidget(m_logEdit, 6, 1);
  // The message and log rows share the spare height in a 3 to 2 ratio.
  grid->setRowStretch(4, 3);
  grid->setRowStretch(6, 2);
  // Tile and Cascade never squeeze a form below an address line that can be
  // read and a few lines of message and log: the main window scrolls instead.
  const QFontMetrics metrics(font());
  for (QLineEdit* edit : {m_toEdit, m_ccEdit, m_bccEdit, m_subjectEdit}) {
    edit->setMinimumWidth(30 * metrics.averageCharWidth());
  }
  // Example: with a frame width of 1 and a line spacing of 16, the message is at least 5*16+10 =
  // 90 pixels high and the log 3*16+10 = 58.
  const int frame = 2 * m_messageEdit->frameWidth() + 8;  // and the document's margins
  m_messageEdit->setMinimumHeight(5 * metrics.lineSpacing() + frame);
  m_logEdit->setMinimumHeight(3 * metrics.lineSpacing() + frame);

  // textEdited fires only for user edits. QPlainTextEdit::textChanged also fires on setPlainText,
  // so m_showing keeps showMembers from marking the form unsent.
  auto typed = [this] {
    if (!m_showing) m_unsent = true;
  };
  for (QLineEdit* edit : {m_toEdit, m_ccEdit, m_bccEdit, m_subjectEdit}) {
    connect(edit, &QLineEdit::textEdited, this, typed);
  }
  connect(m_messageEdit, &QPlainTextEdit::textChanged, this, typed);

  const MailSettings current = settings.read();
  // Only when both hosts are empty; one host is enough to skip setup.
  if (current.smtpHost.isEmpty() && current.pop3Host.isEmpty()) {
    MailSetupDialog setup(settings, this);
    ActivePrompts().runDialog(setup);
  }
  // Like every library call, this runs on the library's thread.
  OnLibrary([] { wrenmail_DefaultProgressBar(1); });
}

QStringList MailForm::attachments() const {
  QStringList paths;
  for (int i = 0; i < m_attachments->count(); ++i) paths << m_attachments->item(i)->text();
  return paths;
}

void MailForm::removeSelectedAttachments() {
  // selectedItems returns a list made before the loop, and deleting an item takes it out of the
  // list widget.
  for (QListWidgetItem* item : m_attachments->selectedItems()) delete item;
}

bool MailForm::mayDiscard() {
  // The controls are taken first, so the test sees what is on screen now. Attachments alone do not
  // make the form count as non-empty.
  takeControls();
  const bool empty = m_to.isEmpty() && m_cc.isEmpty() && m_bcc.isEmpty() && m_subject.isEmpty() &&
                     m_message.isEmpty();
  // Nothing typed since the last send, or all five fields empty: close without asking.
  if (!m_unsent || empty) return true;
  return ActivePrompts().askYesNo(this, QStringLiteral("mailbench"),
                                  QStringLiteral("The message on this form has not been sent. "
                                                 "Close it anyway?"));
}

void MailForm::closeEvent(QCloseEvent* event) {
  // A command still waits for the library: its form must stay.
  if (LibraryThreadBusy() || !mayDiscard()) {
    event->ignore();
    return;
  }
  m_unsent = false;  // asked once: the window goes
  QWidget::closeEvent(event);
}

void MailForm::setFields(const QString& to, const QString& cc, const QString& bcc,
                         const QString& subject, const QString& message) {
  m_toEdit->setText(to);
  m_ccEdit->setText(cc);
  m_bccEdit->setText(bcc);
  m_subjectEdit->setText(subject);
  m_messageEdit->setPlainText(TextForDisplay(message));
  m_unsent = true;  // as if typed
  // Keeps the members equal to the controls just filled.
  takeControls();
}

// Type 0 (text) for a .txt file in any case, 1 (application) for the rest;
// the same number picks the icon.
void MailForm::addAttachment(const QString& path) {
  // The suffix is the part after the last dot, so "notes.TXT" is type 0 and "a.txt.gz" is type 1.
  const int type =
      QFileInfo(path).suffix().compare(QStringLiteral("txt"), Qt::CaseInsensitive) == 0 ? 0 : 1;
  auto* item = new QListWidgetItem(type == 0 ? TextFileIcon() : OtherFileIcon(), path);
  item->setData(kTypeRole, type);
  m_attachments->addItem(item);
}

void MailForm::appendLog(const QString& entry) { AppendLogEntry(m_log, entry); }

QWidget* MailForm::focusedEditor() const {
  QWidget* focus = QApplication::focusWidget();
  // Null when the focus is outside this form, for example in another document window.
  return focus != nullptr && isAncestorOf(focus) ? focus : nullptr;
}

void MailForm::takeControls() {
  m_to = m_toEdit->text();
  m_cc = m_ccEdit->text();
  m_bcc = m_bccEdit->text();
  m_subject = m_subjectEdit->text();
  m_message = WithCrLf(m_messageEdit->toPlainText());
}

void MailForm::showMembers() {
  m_showing = true;
  // A set m_sent clears m_unsent and is then reset, so each send marks the message as no longer
  // unsent only once.
  if (m_sent) m_unsent = false;
  m_sent = false;
  m_toEdit->setText(m_to);
  m_ccEdit->setText(m_cc);
  m_bccEdit->setText(m_bcc);
  m_subjectEdit->setText(m_subject);
  m_messageEdit->setPlainText(TextForDisplay(m_message));
  m_logEdit->setPlainText(TextForDisplay(m_log));
  // The log is refilled whole and scrolled to its end, so the newest entry is in view.
  m_logEdit->moveCursor(QTextCursor::End);
  m_showing = false;
}

void MailForm::logLastMessage() { appendLog(LibraryLastMessage()); }

void MailForm::tell(const QString& caption, const QString& text) {
  ActivePrompts().showMessage(this, caption, text);
}

void MailForm::mailSetup() {
  MailSetupDialog setup(m_settings, this);
  ActivePrompts().runDialog(setup);
}
