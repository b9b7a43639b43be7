/*
 * Shows one message from a mail library session, identified by an integer handle. The constructor
 * reads the header fields and the part list through the library, fills the list widget, and reads
 * the body. showMembers then copies the stored strings into the read-only widgets. Every library
 * call runs inside OnLibrary or CallLibrary, and each result is kept in a member or local before
 * any widget is set. Library part numbers start at 1 and list rows at 0, so each call passes
 * m_current + 1. m_current follows the list's current row and is -1 until a row is chosen, so the
 * query buttons do nothing before that.
 */
#include "mail_viewer_dialog.h"

#include <QKeyEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "bench_icons.h"
#include "input_dialog.h"
#include "library_text.h"
#include "library_thread.h"
#include "mail_log.h"
#include "part_label.h"
#include "prompts.h"
#include "result_dialog.h"
#include "wait_cursor.h"
#include "wrenmail.h"

namespace {

// The buffer size for header texts, part headers, query results and body reads. Part types and the
// fallback part name use the smaller kTypeBuffer.
constexpr int kTextBuffer = 1024;
constexpr int kTypeBuffer = 80;
// The item role that holds PartKind for each row. clickPart reads it to choose between showing the
// part as text (kind 0) and saving it.
constexpr int kKindRole = Qt::UserRole;

using PartGetter = int (*)(int, int, char*, int, int);
using MailGetter = int (*)(int, char*, int, int);

QString MailField(MailGetter getter, int handle) {
  char buffer[kTextBuffer] = {};
  // The buffer is zeroed first, so it stays a terminated string even if the getter writes nothing.
  // The getter's return value is ignored, so a failing call shows as an empty field.
  getter(handle, buffer, sizeof buffer, 0);
  return FromLibraryText(buffer);
}

QString PartField(PartGetter getter, int handle, int part) {
  char buffer[kTypeBuffer] = {};
  getter(handle, part, buffer, sizeof buffer, 0);
  return FromLibraryText(buffer);
}

// What a reader should see of a header text: its encoded words decoded. A
// text with raw 8-bit bytes that are not UTF-8 is shown as it was before.
QString Decoded(const char* raw) {
  // Twice the raw size, leaving room for a decoded text that is longer than its raw form.
  char decoded[kTextBuffer * 2] = {};
  wrenmail_DecodeHeaderText(raw, decoded, sizeof decoded);
  const QString text = QString::fromUtf8(decoded);
  // A result that contains U+FFFD is treated as invalid UTF-8, and the raw bytes go through
  // FromLibraryText instead. A header whose real text holds that character falls back the same
  // way.
  return text.contains(QChar::ReplacementCharacter) ? FromLibraryText(raw) : text;
}

QString DecodedMailField(MailGetter getter, int handle) {
  char buffer[kTextBuffer] = {};
  getter(handle, buffer, sizeof buffer, 0);
  return Decoded(buffer);
}

// A part's file name as its sender meant it (RFC 2231 or encoded words).
QString DecodedPartName(int handle, int part) {
  char buffer[kTextBuffer] = {};
  wrenmail_GetAttachedNameUtf8(handle, part, buffer, sizeof buffer);
  const QString name = QString::fromUtf8(buffer);
  // The UTF-8 name is preferred. When it is empty or invalid, the plain name in the 80-byte buffer
  // is used, so a part without any name gives an empty string.
  return name.isEmpty() || name.contains(QChar::ReplacementCharacter)
             ? PartField(pop3_GetAttachedName, handle, part)
             : name;
}

// Reads with pop3_ReadAttached (or pop3_ReadBodyText) until it gives no more.
// The bytes are decoded once at the end so a character split between two
// reads stays whole.
QString ReadAll(int (*reader)(int, char*, int), int handle) {
  QByteArray bytes;
  char buffer[kTextBuffer + 1];
  // Bounded even if a part never reported its end: 1 GiB of text is no mail.
  for (int reads = 0; reads < (1 << 20); ++reads) {
    // The reader is told kTextBuffer although the buffer holds one byte more. qMin clamps a
    // reported count above that, so a reader claiming 5000 bytes still appends only 1024.
    const int n = reader(handle, buffer, kTextBuffer);
    // Zero and negative counts both end the loop, and whatever was read before them is kept.
    if (n <= 0) break;
    bytes.append(buffer, qMin(n, kTextBuffer));
  }
  return FromLibraryBytes(bytes);
}

}  // namespace

MailViewerDialog::MailViewerDialog(int handle, QWidget* parent)
    : QDialog(parent), m_handle(handle) {
  setObjectName(QStringLiteral("mailViewerDialog"));
  setWindowTitle(QString());
  auto* layout = new QVBoxLayout(this);
  auto* header = new QFormLayout;
  auto makeField = [this, header](const QString& name, const QString& label) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    header->addRow(label, edit);
    return edit;
  };
  m_fromEdit = makeField(QStringLiteral("from"), QStringLiteral("From:"));
  m_toEdit = makeField(QStringLiteral("to"), QStringLiteral("To:"));
  m_subjectEdit = makeField(QStringLiteral("subject"), QStringLiteral("Subject"));
  m_dateEdit = makeField(QStringLiteral("date"), QStringLiteral("Date:"));
  layout->addLayout(header);

  m_parts = new QListWidget(this);
  m_parts->setObjectName(QStringLiteral("parts"));
  m_parts->setViewMode(QListView::ListMode);
  m_parts->setFlow(QListView::LeftToRight);
  // Left-to-right flow with wrapping lays the parts out as rows of small icons. The 90-pixel cap
  // limits how many rows show before the list scrolls.
  m_parts->setWrapping(true);
  m_parts->setSelectionMode(QAbstractItemView::SingleSelection);
  m_parts->setIconSize(QSize(16, 16));
  m_parts->setMaximumHeight(90);
  layout->addWidget(m_parts);

  m_textEdit = new QPlainTextEdit(this);
  m_textEdit->setObjectName(QStringLiteral("text"));
  m_textEdit->setReadOnly(true);
  m_textEdit->setMinimumSize(520, 220);
  // Stretch factor 1 gives the text view all spare height when the dialog grows.
  layout->addWidget(m_textEdit, 1);

  auto* buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  auto add = [this, buttons](const QString& name, const QString& text) {
    QPushButton* button = addButton(name, text);
    buttons->addWidget(button);
    return button;
  };
  connect(add(QStringLiteral("getHeaderField"), QStringLiteral("GetHeaderField")),
          &QPushButton::clicked, this, &MailViewerDialog::getHeaderField);
  connect(add(QStringLiteral("getHeaderType"), QStringLiteral("GetHeaderType")),
          &QPushButton::clicked, this, &MailViewerDialog::getHeaderType);
  connect(add(QStringLiteral("getPartHeaders"), QStringLiteral("GetPartHeaders")),
          &QPushButton::clicked, this, &MailViewerDialog::getPartHeaders);
  connect(add(QStringLiteral("getParmValue"), QStringLiteral("GetParmValue")),
          &QPushButton::clicked, this, &MailViewerDialog::getParmValue);
  // Any part can be saved, a text part as well as shown.
  connect(add(QStringLiteral("savePart"), QStringLiteral("&Save Part...")), &QPushButton::clicked,
          this, [this] {
            // savePart reads the item at m_current without checking it, so this range check is
            // what keeps an unselected list from reaching it.
            if (m_current >= 0 && m_current < m_parts->count()) savePart();
          });
  buttons->addStretch();
  QPushButton* close = add(QStringLiteral("close"), QStringLiteral("Close"));
  close->setDefault(true);
  // Close accepts rather than rejects the dialog. Being the default button, it answers Return
  // everywhere except in the list.
  connect(close, &QPushButton::clicked, this, &QDialog::accept);

  // A row change only records m_current. The part is opened on a click or Return, so arrow keys
  // move the selection without reading anything.
  connect(m_parts, &QListWidget::currentRowChanged, this, &MailViewerDialog::selectPart);
  connect(m_parts, &QListWidget::itemClicked, this, &MailViewerDialog::clickPart);
  // Return on a part opens it, as a click does, instead of closing.
  m_parts->installEventFilter(this);

  fillHeader();
  fillParts();
  // fillHeader and fillParts only fill members and the list, and showMembers puts the members on
  // screen, so it must come after both.
  showMembers();
}

bool MailViewerDialog::eventFilter(QObject* watched, QEvent* event) {
  // Return and Enter in the list are consumed here and open the current part. Without returning
  // true, the key would reach the dialog and press the default Close button.
  if (watched == m_parts && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      clickPart();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

QPushButton* MailViewerDialog::addButton(const QString& name, const QString& text) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(name);
  // Turned off for every button made here, so only Close, made default, answers Return.
  button->setAutoDefault(false);
  return button;
}

QStringList MailViewerDialog::partLabels() const {
  QStringList labels;
  for (int i = 0; i < m_parts->count(); ++i) labels << m_parts->item(i)->text();
  return labels;
}

void MailViewerDialog::fillHeader() {
  OnLibrary([this] {
    m_from = DecodedMailField(pop3_GetMailFrom, m_handle);
    m_to = DecodedMailField(pop3_GetMailTo, m_handle);
    m_subject = DecodedMailField(pop3_GetMailSubject, m_handle);
    // The date is kept as the library gives it, without the header decoding applied to From, To
    // and Subject.
    m_date = MailField(pop3_GetMailDate, m_handle);
  });
}

void MailViewerDialog::fillParts() {
  struct Part {
    QString type, name;
    long subparts = 0;
  };
  const QList<Part> parts = OnLibrary([this] {
    QList<Part> found;
    // Parts are numbered 1 to count. A count of 0 or less leaves the list empty.
    const int count = pop3_GetAttachCount(m_handle);
    for (int part = 1; part <= count; ++part) {
      const QString type = PartField(pop3_GetAttachedType, m_handle, part);
      const QString name = DecodedPartName(m_handle, part);
      // The sub-part count is asked only for multipart types; every other part records 0.
      found << Part{type, name, IsMultipartType(type) ? pop3_GetMultipartCount(m_handle, part) : 0};
    }
    return found;
  });
  // With no parts, readBody is never called, so m_text stays empty.
  if (parts.isEmpty()) return;
  for (int part = 1; part <= parts.size(); ++part) {
    const QString& type = parts.at(part - 1).type;
    const QString& name = parts.at(part - 1).name;
    const long subparts = parts.at(part - 1).subparts;
    const int kind = PartKind(type);
    // Kind 0 gets the text icon, and it is the same kind that clickPart shows inline.
    auto* item = new QListWidgetItem(kind == 0 ? TextFileIcon() : OtherFileIcon(),
                                     PartLabel(type, name, subparts));
    item->setData(kKindRole, kind);
    // Row part - 1 keeps rows one below the library part numbers, as every later call assumes.
    m_parts->insertItem(part - 1, item);
  }
  readBody();
}

// The body is shown when the first part carries no file name.
void MailViewerDialog::readBody() {
  // The body is appended to m_text, which is still empty when the constructor gets here.
  m_text += OnLibrary([this] {
    // A first part with a file name means no inline body is read. A non-zero open result also
    // gives an empty body.
    if (!PartField(pop3_GetAttachedName, m_handle, 1).isEmpty()) return QString();
    if (pop3_OpenReadBodyText(m_handle) != 0) return QString();
    return ReadAll(pop3_ReadBodyText, m_handle);
  });
}

void MailViewerDialog::selectPart(int row) { m_current = row; }

void MailViewerDialog::clickPart() {
  if (m_current < 0 || m_current >= m_parts->count()) return;
  // A kind 0 part is read into m_text and replaces the text shown. Any other kind goes to
  // savePart.
  if (m_parts->item(m_current)->data(kKindRole).toInt() == 0) {
    readTextPart();
  } else {
    savePart();
  }
  // showMembers rewrites every widget from the members. After a save m_text is unchanged, so the
  // view looks the same.
  showMembers();
}

void MailViewerDialog::readTextPart() {
  WaitCursor wait;
  const int part = m_current + 1;
  m_text = OnLibrary([this, part] {
    // A part that fails to open gives an empty string, which clears the text view when shown.
    if (pop3_OpenAttached(m_handle, part) != 0) return QString();
    return ReadAll(pop3_ReadAttached, m_handle);
  });
}

void MailViewerDialog::savePart() {
  // The part's list label is the base of the suggested file name. An empty path from the prompt
  // means cancelled, and nothing is saved.
  const QString proposal = ProposedSaveName(m_parts->item(m_current)->text());
  const QString path = ActivePrompts().chooseSaveFile(this, proposal);
  if (path.isEmpty()) return;
  WaitCursor wait;
  const int part = m_current + 1;
  const LibraryResult saved = CallLibrary(
      [&] { return pop3_SaveAttachedTo(m_handle, part, ToLibraryPath(path).constData(), 1); });
  // A result of zero or more counts as saved. A negative one shows the message that CallLibrary
  // collected.
  if (saved.rc >= 0) {
    ActivePrompts().showMessage(this, QStringLiteral("Save Part"),
                                QStringLiteral("Part %1 saved to %2").arg(part).arg(path));
  } else {
    ActivePrompts().showError(this, QStringLiteral("Save Part"), saved.message);
  }
}

void MailViewerDialog::queryField(bool typeOnly) {
  // Only a missing selection is checked. The header name goes to the library as typed, converted
  // by ToLibraryText.
  if (m_current < 0) return;
  InputDialog input(QStringLiteral("Enter header name:"), this);
  if (ActivePrompts().runDialog(input) != QDialog::Accepted) return;
  const QByteArray field = ToLibraryText(input.input());
  const QString value = OnLibrary([&] {
    char buffer[kTextBuffer] = {};
    // typeOnly picks pop3_GetHeaderType over pop3_GetHeaderField. Both take the same part number
    // and header name, so one method serves two buttons.
    if (typeOnly) {
      pop3_GetHeaderType(m_handle, m_current + 1, field.constData(), buffer, sizeof buffer, 0);
    } else {
      pop3_GetHeaderField(m_handle, m_current + 1, field.constData(), buffer, sizeof buffer, 0);
    }
    return FromLibraryText(buffer);
  });
  ResultDialog result(value, this);
  ActivePrompts().runDialog(result);
}

void MailViewerDialog::getHeaderField() { queryField(false); }

void MailViewerDialog::getHeaderType() { queryField(true); }

void MailViewerDialog::getPartHeaders() {
  if (m_current < 0) return;
  const QString headers = OnLibrary([this] {
    char buffer[kTextBuffer] = {};
    pop3_GetPartHeaders(m_handle, m_current + 1, buffer, sizeof buffer, 0);
    return FromLibraryText(buffer);
  });
  ResultDialog result(headers, this);
  ActivePrompts().runDialog(result);
}

void MailViewerDialog::getParmValue() {
  if (m_current < 0) return;
  InputDialog input(QStringLiteral("Enter header name:"), this);
  if (ActivePrompts().runDialog(input) != QDialog::Accepted) return;
  const QByteArray field = ToLibraryText(input.input());
  // The same input dialog asks the second question: the prompt changes and the first answer is
  // cleared. Cancelling either step asks the library nothing.
  input.setPrompt(QStringLiteral("Enter parameter name:"));
  input.setInput(QString());
  if (ActivePrompts().runDialog(input) != QDialog::Accepted) return;
  const QByteArray parameter = ToLibraryText(input.input());
  const QString value = OnLibrary([&] {
    char buffer[kTextBuffer] = {};
    pop3_GetParmValue(m_handle, m_current + 1, field.constData(), parameter.constData(), buffer,
                      sizeof buffer, 0);
    return FromLibraryText(buffer);
  });
  ResultDialog result(value, this);
  ActivePrompts().runDialog(result);
}

void MailViewerDialog::showMembers() {
  m_fromEdit->setText(m_from);
  m_toEdit->setText(m_to);
  m_subjectEdit->setText(m_subject);
  m_dateEdit->setText(m_date);
  // Only the view goes through TextForDisplay; the text() accessor still returns m_text as read.
  m_textEdit->setPlainText(TextForDisplay(m_text));
}
