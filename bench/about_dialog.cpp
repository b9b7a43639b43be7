/*
 * Builds the About box: the application icon, the program's version, and the library's version in
 * a read-only field, with an OK button that accepts.
 */
#include "about_dialog.h"

#include "library_thread.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "bench_icons.h"
#include "wrenmail.h"

QString LibraryVersionText(int version) {
  // Example: a version of 250 gives 2.50, so the text reads "Wrenmail.dll version 2.50".
  return QString::asprintf("Wrenmail.dll version %.2f", version / 100.0);
}

// The library's version is asked once, on the library's thread, and kept for libraryVersionText.
AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent), m_libraryVersion(LibraryVersionText(OnLibrary([] { return smtp_Version(); }))) {
  setObjectName(QStringLiteral("aboutDialog"));
  setWindowTitle(QStringLiteral("About mailbench"));
  auto* layout = new QVBoxLayout(this);
  auto* icon = new QLabel(this);
  icon->setPixmap(ApplicationIcon().pixmap(32, 32));
  layout->addWidget(icon);
  layout->addWidget(new QLabel(QStringLiteral("mailbench Version " MAILBENCH_VERSION), this));
  auto* version = new QLineEdit(m_libraryVersion, this);  // 1024
  version->setObjectName(QStringLiteral("libraryVersion"));
  version->setReadOnly(true);
  layout->addWidget(version);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}
