/*
 * Reads a style sheet from the skin file and, when bit 0 of the options is set, applies it to the
 * whole application or to one window.
 */
#include "skin.h"

#include <QApplication>
#include <QFile>
#include <QWidget>

#include "error_trap.h"

namespace orvanta {

void SkinFramework::LoadSkin(const QString& path, const QString& /*iniName*/) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw Failure(FailureKind::CannotRead, "The skin file " + path.toStdString() + " cannot be read");
  sheet_ = QString::fromUtf8(f.readAll());
  // An empty file can give a null string; an empty non-null one keeps loaded() true.
  if (sheet_.isNull()) sheet_ = QString(QLatin1String(""));
}

void SkinFramework::ApplyWindow(QWidget* window) {
  if (!loaded() || !(options_ & 1)) return;
  if (skinDialogs_) {
    qApp->setStyleSheet(sheet_);
  } else {
    window->setStyleSheet(sheet_);
  }
}

}  // namespace orvanta
