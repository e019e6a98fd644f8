// Orvanta's window.

#include <QApplication>
#include <QFileInfo>

#include "file_list.h"
#include "main_window.h"
#include "qt_services.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvanta"));
  QApplication::setApplicationVersion(QStringLiteral(ORVANTA_VERSION));
  orvanta::QtServices services;
  orvanta::Form1 form(services);
  services.setParent(&form);
  form.Form_Load();
  // Files handed over by the desktop ("Open with Orvanta") join the list.
  const QStringList args = QApplication::arguments();
  for (qsizetype i = 1; i < args.size(); ++i) {
    orvanta::filelist::appendRow(form.ListView1, QFileInfo(args[i]).absoluteFilePath());
  }
  form.show();
  return app.exec();
}
