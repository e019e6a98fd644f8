// Orvanta's window.

#include "app/form1.h"
#include "app/qt_services.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvanta"));
  QApplication::setApplicationVersion(QStringLiteral(ORVANTA_VERSION));
  orvanta::QtServices services;
  orvanta::Form1 form(services);
  // Services was handed to the window by reference before this call, so it must live as long as
  // the window does.
  services.setParent(&form);
  // Runs before show so the title, list column and combo entries exist when the window first
  // appears.
  form.Form_Load();
  form.show();
  return app.exec();
}
