/*
 * Builds a form dialog over the mail settings held in a SettingsStore. The constructor reads one
 * MailSettings snapshot and seeds each row from it. accept copies every widget back into a fresh
 * MailSettings, writes it, and then closes the dialog; Cancel writes nothing, and no field is
 * checked before writing. addField and addSecurity each append a row to m_form, so the order of
 * calls in the constructor is the order of rows on screen.
 */
#include "mail_setup_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QLineEdit>
#include <QVBoxLayout>

#include "dialog_buttons.h"
#include "mail_settings.h"
#include "prompts.h"

MailSetupDialog::MailSetupDialog(const SettingsStore& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings) {
  setObjectName(QStringLiteral("mailSetupDialog"));
  setWindowTitle(QStringLiteral("Mail Setup"));
  auto* layout = new QVBoxLayout(this);
  m_form = new QFormLayout;
  layout->addLayout(m_form);

  // The settings are read only here, so a change made elsewhere while the dialog is open is not
  // seen, and OK overwrites it with these fields.
  const MailSettings values = settings.read();
  m_smtpHost = addField(QStringLiteral("smtpHost"), QStringLiteral("SMTP Host"), values.smtpHost);
  m_pop3Host = addField(QStringLiteral("pop3Host"), QStringLiteral("POP3 Host"), values.pop3Host);
  m_domain = addField(QStringLiteral("domain"), QStringLiteral("This domain"), values.domain);
  m_userName = addField(QStringLiteral("userName"), QStringLiteral("Your Name"), values.userName);
  m_smtpId = addField(QStringLiteral("smtpId"), QStringLiteral("Your mail ID"), values.smtpId);
  m_pop3Id = addField(QStringLiteral("pop3Id"), QStringLiteral("POP3 UserID"), values.pop3Id);
  m_pop3Password = addField(QStringLiteral("pop3Password"), QStringLiteral("POP3 Password"),
                            values.pop3Password);
  // Both secrets are only masked on screen; accept writes them exactly as typed.
  m_pop3Password->setEchoMode(QLineEdit::Password);

  m_smtpSecurity = addSecurity(QStringLiteral("smtpSecurity"), QStringLiteral("SMTP Security"),
                               values.smtpSecurity);
  m_smtpUser = addField(QStringLiteral("smtpUser"), QStringLiteral("SMTP User"), values.smtpUser);
  m_smtpSecret =
      addField(QStringLiteral("smtpSecret"), QStringLiteral("SMTP Secret"), values.smtpSecret);
  m_smtpSecret->setEchoMode(QLineEdit::Password);
  m_pop3Security = addSecurity(QStringLiteral("pop3Security"), QStringLiteral("POP3 Security"),
                               values.pop3Security);

  // The CA row is built by hand instead of with addField because it pairs the edit with a Browse
  // button in a single form row.
  m_caFile = new QLineEdit(values.caFile, this);
  m_caFile->setObjectName(QStringLiteral("caFile"));
  m_caFile->setPlaceholderText(QStringLiteral("the system's certificates"));
  auto* browse = new QPushButton(QStringLiteral("&Browse..."), this);
  browse->setObjectName(QStringLiteral("browseCaFile"));
  // Keeps Browse from acting as an auto-default button, so Return in the fields still goes to the
  // dialog's OK.
  browse->setAutoDefault(false);
  connect(browse, &QPushButton::clicked, this, &MailSetupDialog::browseCaFile);
  auto* caRow = new QHBoxLayout;
  caRow->addWidget(m_caFile);
  caRow->addWidget(browse);
  m_form->addRow(QStringLiteral("CA File"), caRow);

  AddOkCancel(this, layout);
}

QLineEdit* MailSetupDialog::addField(const QString& name, const QString& label,
                                     const QString& value) {
  auto* edit = new QLineEdit(value, this);
  edit->setObjectName(name);
  edit->setMinimumWidth(240);
  m_form->addRow(label, edit);
  return edit;
}

QComboBox* MailSetupDialog::addSecurity(const QString& name, const QString& label, int value) {
  auto* choice = new QComboBox(this);
  choice->setObjectName(name);
  choice->addItems({QStringLiteral("None"), QStringLiteral("STARTTLS"), QStringLiteral("TLS")});
  // The stored number is clamped to the three entries, in the order None 0, STARTTLS 1, TLS 2. A
  // stored 5 shows TLS and a stored -1 shows None, and accept saves the clamped index.
  choice->setCurrentIndex(qBound(0, value, 2));
  m_form->addRow(label, choice);
  return choice;
}

void MailSetupDialog::browseCaFile() {
  // An empty path means the prompt was cancelled, and the old text stays.
  const QString path = ActivePrompts().chooseOpenFile(this, m_caFile->text(), true);
  if (!path.isEmpty()) m_caFile->setText(path);
}

void MailSetupDialog::accept() {
  MailSettings values;
  values.smtpHost = m_smtpHost->text();
  values.pop3Host = m_pop3Host->text();
  values.domain = m_domain->text();
  values.userName = m_userName->text();
  values.smtpId = m_smtpId->text();
  values.pop3Id = m_pop3Id->text();
  values.pop3Password = m_pop3Password->text();
  // Security is stored as the combo index, in the same 0 to 2 order that addSecurity lists.
  values.smtpSecurity = m_smtpSecurity->currentIndex();
  values.pop3Security = m_pop3Security->currentIndex();
  // Only the SMTP user and the CA path are trimmed. Hosts, IDs and passwords are written with any
  // spaces they were typed with.
  values.smtpUser = m_smtpUser->text().trimmed();
  values.smtpSecret = m_smtpSecret->text();
  values.caFile = m_caFile->text().trimmed();
  m_settings.write(values);
  // The base accept runs after the write, so the dialog ends Accepted only once the store has been
  // handed the new values.
  QDialog::accept();
}
