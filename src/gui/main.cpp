// Orvanta's window.

#include <QApplication>
#include <QFileInfo>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "main_window.h"
#include "qt_services.h"
#include "termination_signals.h"

int main(int argc, char** argv) {
  // Answered before Qt looks for a display, so that it works without one.
  if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
    std::cout << "orvanta " << ORVANTA_VERSION << "\n" << ORVANTA_LICENSE_LINE << "\n";
    return 0;
  }
  // Pieces are stamped in local time: with TZ set, the C library does not
  // read /etc/localtime again for every piece. Set before any thread starts
  // (the library's run would set it on the run's thread otherwise).
  if (!std::getenv("TZ")) ::setenv("TZ", ":/etc/localtime", 0);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvanta"));
  QApplication::setApplicationVersion(QStringLiteral(ORVANTA_VERSION));
  orvanta::QtServices services;
  orvanta::MainWindow window(services);
  services.setParent(&window);
  // A logout during a run stops it as Stop does, without a question.
  orvanta::TerminationSignals terminationSignals([&window](int number) { window.stopForSignal(number); });
  window.load();
  // Files handed over by the desktop ("Open with Orvanta") join the list.
  const QStringList args = QApplication::arguments();
  for (qsizetype i = 1; i < args.size(); ++i) {
    window.listFile(QFileInfo(args[i]).absoluteFilePath());
  }
  window.show();
  return app.exec();
}
