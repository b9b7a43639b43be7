// What the progress dialog costs a large transfer: RetrieveToFile of one
// message from the local Dovecot, or SendMail of a message with one large
// attachment to the local aiosmtpd, through mailbench's own window and
// worker thread, with the meter on and off in turn. Prints each round and
// the medians of the wall time and of the process's CPU time; it asserts
// nothing, as speed depends on the machine.
//
// usage: mailbench_meter_bench [rounds] [megabytes] [retr|send]
//   with the variables of scripts/servers/start exported and an offscreen
//   or real display (QT_QPA_PLATFORM=offscreen).
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_fixture.h"
#include "mail_form.h"
#include "mail_number_dialog.h"
#include "main_window.h"
#include "progress_dialog.h"
#include "scripted_prompts.h"

namespace {

constexpr int kRetrieveToFile = 32784;
constexpr int kSendMail = 32775;
constexpr int kProgressBarOn = 32793;
constexpr int kProgressBarOff = 32794;

double CpuMilliseconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Round {
  double wallMs = 0;
  double cpuMs = 0;
  int refreshes = 0;
  bool ok = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  const int rounds = std::clamp(args.value(1, QStringLiteral("7")).toInt(), 1, 100);
  const int megabytes = std::clamp(args.value(2, QStringLiteral("5")).toInt(), 1, 200);
  const bool sending = args.value(3) == QLatin1String("send");

  const MailServers servers = MailServers::FromEnvironment();
  if (!servers.present) {
    std::fprintf(stderr, "no mail servers: run scripts/servers/start and export servers.env\n");
    return 2;
  }
  if (!servers.clearMaildir() ||
      (!sending && !servers.dropMessage(LargeMessage(megabytes * 1024 * 1024)))) {
    std::fprintf(stderr, "cannot prepare the Maildir\n");
    return 2;
  }

  SettingsFolder folder;
  folder.store().write(servers.settingsFor(servers.smtpPort));
  MainWindow window(folder.store());
  window.show();
  window.newDocument();
  QTemporaryDir out;
  ScriptedPrompts prompts;
  prompts.onDialog = [](QDialog& dialog) {
    if (auto* ask = qobject_cast<MailNumberDialog*>(&dialog)) {
      ask->setNumberText(QStringLiteral("1"));
      ask->accept();
      return ask->result();
    }
    return int(QDialog::Accepted);
  };

  const QString attachment = out.filePath(QStringLiteral("large.bin"));
  if (sending) {
    QFile file(attachment);
    if (!file.open(QIODevice::WriteOnly) || file.write(LargeMessage(megabytes * 1024 * 1024)) <= 0) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(attachment));
      return 2;
    }
    window.activeForm()->addAttachment(attachment);
  }

  // One menu command, timed; whether it did its work is judged by the caller.
  const auto timed = [&](bool meterOn, int command) {
    Round round;
    const double cpuBefore = CpuMilliseconds();
    QElapsedTimer timer;
    timer.start();
    window.action(command)->trigger();
    round.wallMs = timer.nsecsElapsed() / 1e6;
    round.cpuMs = CpuMilliseconds() - cpuBefore;
    round.refreshes = meterOn ? window.progressDialog()->refreshes() : 0;
    return round;
  };

  const auto send = [&](bool meterOn) {
    window.action(meterOn ? kProgressBarOn : kProgressBarOff)->trigger();
    // The Maildir is emptied outside the timing; the server's delivery of
    // the last message may still be running, which both sides share.
    servers.clearMaildir();
    window.activeForm()->setFields(QStringLiteral("demo@example.test"), {}, {},
                                   QStringLiteral("Large"), QStringLiteral("With a large file."));
    prompts.messages.clear();
    Round round = timed(meterOn, kSendMail);
    round.ok = prompts.messages.value(0).text == QLatin1String("Mail sent successful.");
    QApplication::processEvents();
    return round;
  };

  const auto transfer = [&](bool meterOn) {
    if (sending) return send(meterOn);
    window.action(meterOn ? kProgressBarOn : kProgressBarOff)->trigger();
    const QString path = out.filePath(QStringLiteral("retrieved.eml"));
    QFile::remove(path);
    prompts.openFileAnswers = QStringList{path};
    prompts.messages.clear();
    Round round = timed(meterOn, kRetrieveToFile);
    round.ok = QFileInfo(path).size() >= qint64(megabytes) * 1024 * 1024;
    // Whatever the dialog still has to paint belongs to this round.
    QApplication::processEvents();
    return round;
  };

  // The first of each kind warms the server's cache and the dialog's
  // fonts; they are shown apart, in the order given (MAILBENCH_FIRST=off
  // starts with the meter off).
  const bool onFirst = qEnvironmentVariable("MAILBENCH_FIRST") != QLatin1String("off");
  for (const bool meterOn : {onFirst, !onFirst}) {
    const Round round = transfer(meterOn);
    std::printf("first    meter %-3s wall %7.1f ms  cpu %7.1f ms\n", meterOn ? "on" : "off",
                round.wallMs, round.cpuMs);
  }

  std::vector<double> wall[2], cpu[2];
  std::printf("%d MB %s, %d rounds (meter on and off in turn)\n", megabytes,
              sending ? "SendMail" : "RetrieveToFile", rounds);
  for (int i = 0; i < rounds; ++i) {
    // The order changes every round, so neither side always goes first.
    for (const bool meterOn : {i % 2 == 0, i % 2 != 0}) {
      const Round round = transfer(meterOn);
      if (!round.ok) {
        std::fprintf(stderr, "round %d: the transfer failed: %s\n", i + 1,
                     qPrintable(prompts.messages.value(0).text));
        return 1;
      }
      wall[meterOn].push_back(round.wallMs);
      cpu[meterOn].push_back(round.cpuMs);
      std::printf("round %2d meter %-3s wall %7.1f ms  cpu %7.1f ms", i + 1, meterOn ? "on" : "off",
                  round.wallMs, round.cpuMs);
      if (meterOn) std::printf("  refreshes %d", round.refreshes);
      std::printf("\n");
    }
  }
  const double wallOn = Median(wall[1]), wallOff = Median(wall[0]);
  const double cpuOn = Median(cpu[1]), cpuOff = Median(cpu[0]);
  std::printf("median wall: on %.1f ms, off %.1f ms, on/off %.2f\n", wallOn, wallOff,
              wallOff > 0 ? wallOn / wallOff : 0.0);
  std::printf("median cpu:  on %.1f ms, off %.1f ms, on/off %.2f\n", cpuOn, cpuOff,
              cpuOff > 0 ? cpuOn / cpuOff : 0.0);
  return 0;
}
