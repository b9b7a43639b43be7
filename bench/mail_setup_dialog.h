// "Mail Setup": the seven mail settings and those of secure logins (the
// security of each server, the SMTP login and a CA file), read when the
// dialog is built and written on OK.
#pragma once

#include <QDialog>

class QComboBox;
class QFormLayout;
class QLineEdit;
class SettingsStore;

class MailSetupDialog : public QDialog {
  Q_OBJECT

 public:
  explicit MailSetupDialog(const SettingsStore& settings, QWidget* parent = nullptr);

  void accept() override;

 private:
  QLineEdit* addField(const QString& name, const QString& label, const QString& value);
  QComboBox* addSecurity(const QString& name, const QString& label, int value);
  void browseCaFile();

  const SettingsStore& m_settings;
  QFormLayout* m_form = nullptr;
  QLineEdit* m_smtpHost = nullptr;      // 1005
  QLineEdit* m_pop3Host = nullptr;      // 1006
  QLineEdit* m_domain = nullptr;        // 1007
  QLineEdit* m_userName = nullptr;      // 1023
  QLineEdit* m_smtpId = nullptr;        // 1008
  QLineEdit* m_pop3Id = nullptr;        // 1009
  QLineEdit* m_pop3Password = nullptr;  // 1010
  QComboBox* m_smtpSecurity = nullptr;
  QLineEdit* m_smtpUser = nullptr;
  QLineEdit* m_smtpSecret = nullptr;
  QComboBox* m_pop3Security = nullptr;
  QLineEdit* m_caFile = nullptr;
};
