#include "mail_setup_dialog.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "dialog_buttons.h"
#include "mail_settings.h"

MailSetupDialog::MailSetupDialog(const SettingsStore& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings) {
  setObjectName(QStringLiteral("mailSetupDialog"));
  setWindowTitle(QStringLiteral("Mail Setup"));
  auto* layout = new QVBoxLayout(this);
  m_form = new QFormLayout;
  layout->addLayout(m_form);

  const MailSettings values = settings.read();
  m_smtpHost = addField(QStringLiteral("smtpHost"), QStringLiteral("SMTP Host"), values.smtpHost);
  m_pop3Host = addField(QStringLiteral("pop3Host"), QStringLiteral("POP3 Host"), values.pop3Host);
  m_domain = addField(QStringLiteral("domain"), QStringLiteral("This domain"), values.domain);
  m_userName = addField(QStringLiteral("userName"), QStringLiteral("Your Name"), values.userName);
  m_smtpId = addField(QStringLiteral("smtpId"), QStringLiteral("Your mail ID"), values.smtpId);
  m_pop3Id = addField(QStringLiteral("pop3Id"), QStringLiteral("POP3 UserID"), values.pop3Id);
  m_pop3Password = addField(QStringLiteral("pop3Password"), QStringLiteral("POP3 Password"),
                            values.pop3Password);
  m_pop3Password->setEchoMode(QLineEdit::Password);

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

void MailSetupDialog::accept() {
  MailSettings values;
  values.smtpHost = m_smtpHost->text();
  values.pop3Host = m_pop3Host->text();
  values.domain = m_domain->text();
  values.userName = m_userName->text();
  values.smtpId = m_smtpId->text();
  values.pop3Id = m_pop3Id->text();
  values.pop3Password = m_pop3Password->text();
  m_settings.write(values);
  QDialog::accept();
}
