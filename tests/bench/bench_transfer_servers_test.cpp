// Long transfers against the local servers: how often the progress dialog
// repaints during a large retrieval, and what the meter costs.
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "bench_fixture.h"
#include "mail_form.h"
#include "mail_number_dialog.h"
#include "main_window.h"
#include "progress_dialog.h"
#include "scripted_prompts.h"

namespace {

constexpr int kRetrieveToFile = 32784;
constexpr int kProgressBarOn = 32793;
constexpr int kProgressBarOff = 32794;

// About `bytes` of short text lines: many lines, so a display that works
// per line shows.
QByteArray LargeMessage(int bytes) {
  QByteArray message =
      "From: Bench Sender <sender@example.test>\r\n"
      "To: demo@example.test\r\n"
      "Subject: A large message\r\n"
      "\r\n";
  const QByteArray line = "The quick brown fox jumps over the lazy dog, line after line.\r\n";
  message.reserve(bytes + line.size());
  while (message.size() < bytes) message += line;
  return message;
}

std::function<int(QDialog&)> AnswerNumber(int number) {
  return [number](QDialog& dialog) {
    if (auto* ask = qobject_cast<MailNumberDialog*>(&dialog)) {
      ask->setNumberText(QString::number(number));
      ask->accept();
      return ask->result();
    }
    return int(QDialog::Accepted);
  };
}

}  // namespace

class BenchTransferServersTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void meterCostOfALargeRetrieval();

 private:
  MailServers m_servers;
  std::unique_ptr<SettingsFolder> m_folder;
  std::unique_ptr<MainWindow> m_window;
};

void BenchTransferServersTest::init() {
  m_window.reset();
  m_servers = MailServers::FromEnvironment();
  REQUIRE_MAIL_SERVERS(m_servers);
  QVERIFY(m_servers.clearMaildir());
  m_folder = std::make_unique<SettingsFolder>();
  m_folder->store().write(m_servers.settingsFor(m_servers.smtpPort));
  m_window = std::make_unique<MainWindow>(m_folder->store());
  m_window->show();
  m_window->newDocument();
}

void BenchTransferServersTest::meterCostOfALargeRetrieval() {
  QVERIFY(m_servers.dropMessage(LargeMessage(5 * 1024 * 1024)));
  QTemporaryDir out;
  ScriptedPrompts prompts;
  prompts.onDialog = AnswerNumber(1);
  for (const bool meterOn : {true, false}) {
    m_window->action(meterOn ? kProgressBarOn : kProgressBarOff)->trigger();
    const QString path = out.filePath(meterOn ? QStringLiteral("on.eml") : QStringLiteral("off.eml"));
    prompts.openFileAnswers = QStringList{path};
    QElapsedTimer timer;
    timer.start();
    m_window->action(kRetrieveToFile)->trigger();
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(QFileInfo(path).size() > 5 * 1024 * 1024, qPrintable(path));
    qInfo("5 MB retrieval with the meter %s: %lld ms", meterOn ? "on" : "off", elapsed);
  }
}

QTEST_MAIN(BenchTransferServersTest)
#include "bench_transfer_servers_test.moc"
