/*
 * Window placement and folder lookup helpers. Centring uses the window's own screen, or else the
 * primary one. The desktop folder falls back to the home folder and is then given exactly one
 * trailing separator.
 */
#include "window_utils.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>

#include "error_trap.h"

namespace orvanta {

void CentreFormOnScreen(QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->geometry();
  const QSize size = window->frameGeometry().size();
  // Halves are cut toward zero: a 1920-wide screen and an 801-wide frame give 559.5, so the left
  // edge is 559.
  const double left = (area.width() - size.width()) / 2.0;
  const double top = (area.height() - size.height()) / 2.0;
  window->move(area.left() + static_cast<int>(left), area.top() + static_cast<int>(top));
}

bool IsDevelopmentRun() {
#ifdef NDEBUG
  return false;
#else
  return true;
#endif
}

QString GetSpecialFolderPath(int folderId) {
  if (folderId != kDesktopFolder) return {};
  // A machine without a desktop folder (a server, a fresh account) would
  // otherwise propose a folder in which no piece can be saved.
  QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (desktop.isEmpty() || !QDir(desktop).exists())
    desktop = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
  return desktop;
}

QString DesktopFolderWithSeparator() {
  QString path = GetSpecialFolderPath(kDesktopFolder);
  if (path.isEmpty()) throw Failure("The desktop folder cannot be found");
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

}  // namespace orvanta
