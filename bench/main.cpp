// mailbench: a test program for the wrenmail library.
#include <QApplication>

#include "bench_icons.h"
#include "mail_settings.h"
#include "main_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("mailbench"));
  QApplication::setOrganizationName(QStringLiteral("wrenmail"));
  QApplication::setWindowIcon(ApplicationIcon());

  SettingsStore settings(DefaultSettingsLocation());
  MainWindow window(settings);
  // As a program started without arguments: one new, empty document window.
  window.newDocument();
  window.show();
  return QApplication::exec();
}
