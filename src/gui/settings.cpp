#include "settings.h"

#include <QSettings>

namespace orvanta::settings {

namespace {
QSettings& store() {
  static QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Calverine"));
  return s;
}
}  // namespace

QString Read(const QString& key, const QString& defaultValue) {
  QSettings& s = store();
  s.sync();  // pick up a value written by hand since the last read
  return s.value(QStringLiteral("Orvanta/") + key, defaultValue).toString();
}

void Save(const QString& key, const QString& value) {
  QSettings& s = store();
  s.setValue(QStringLiteral("Orvanta/") + key, value);
  s.sync();
}

}  // namespace orvanta::settings
