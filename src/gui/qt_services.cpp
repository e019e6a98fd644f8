/*
 * Puts the program's dialog services into effect with Qt's message box, input dialog, file and
 * folder dialogs, and the desktop's URL and program launchers, each modal to the stored parent
 * widget. Texts pass through DialogText, so CR LF and lone CR become LF before display. An empty
 * title falls back to kApplicationTitle. File and folder dialogs open in the nearest existing
 * folder of the one asked for, at a minimum size no larger than the screen.
 */
#include "qt_services.h"

#include <QAbstractItemView>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

namespace orvanta {

// The CR LF pair is replaced first; replacing lone CRs first would turn each CR LF into two line
// breaks.
QString DialogText(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

namespace {

QString titleOr(const QString& title) { return title.isEmpty() ? kApplicationTitle : title; }

// A folder typed into the output field may not exist (yet): the dialog then
// starts in its nearest existing parent rather than in the working folder.
QString existingFolder(const QString& folder) {
  QString path = QDir::cleanPath(folder);
  // Climbs one component at a time until a folder exists: /a/b/c with only /a present becomes
  // /a/b, then /a. A name with no slash left gives an empty string, and a path cut to its first
  // component steps to the root.
  while (!path.isEmpty() && !QFileInfo(path).isDir()) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return {};
    path = slash == 0 ? QStringLiteral("/") : path.left(slash);
  }
  return path;
}

// Qt's own dialog, at least kFileDialogMinimumSize unless the screen is
// smaller than that.
void setReadableSize(QFileDialog& dialog) {
  QSize size = kFileDialogMinimumSize;
  // boundedTo keeps the smaller of each dimension, so an available area of 1280x500 gives a
  // minimum of 900x500.
  if (const QScreen* screen = dialog.screen()) size = size.boundedTo(screen->availableGeometry().size());
  dialog.setMinimumSize(size);
}

}  // namespace

Services::Answer QtServices::messageBox(const QString& text, Buttons buttons, Icon icon, const QString& title) {
  QMessageBox box(icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon, titleOr(title), DialogText(text),
                  QMessageBox::NoButton, parent_);
  // The two custom button sets run their own exec and return from inside the switch; only Ok and
  // YesNo reach the shared exec below.
  switch (buttons) {
    case Buttons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case Buttons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    case Buttons::OkOpenFolder: {
      box.setStandardButtons(QMessageBox::Ok);
      QPushButton* open = box.addButton(QStringLiteral("Open Folder"), QMessageBox::ActionRole);
      box.setDefaultButton(QMessageBox::Ok);
      box.exec();
      return box.clickedButton() == open ? Answer::OpenFolder : Answer::Ok;
    }
    case Buttons::StopSkipWait: {
      QPushButton* stop = box.addButton(QStringLiteral("Stop Splitting"), QMessageBox::DestructiveRole);
      QPushButton* skip = box.addButton(QStringLiteral("Skip This File"), QMessageBox::AcceptRole);
      QPushButton* wait = box.addButton(QStringLiteral("Keep Waiting"), QMessageBox::RejectRole);
      // Keep Waiting is both the default and the escape button, so Enter and Esc both answer
      // KeepWaiting.
      box.setDefaultButton(wait);
      box.setEscapeButton(wait);
      box.exec();
      if (box.clickedButton() == stop) return Answer::Stop;
      return box.clickedButton() == skip ? Answer::Skip : Answer::KeepWaiting;
    }
  }
  const int r = box.exec();
  if (buttons == Buttons::Ok) return Answer::Ok;
  // Any result other than Yes is taken as No.
  return r == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

std::optional<QString> QtServices::inputBox(const QString& prompt, const QString& title, const QString& defaultText) {
  bool ok = false;
  QString answer =
      QInputDialog::getText(parent_, titleOr(title), DialogText(prompt), QLineEdit::Normal, defaultText, &ok);
  // A cancelled dialog gives nullopt, while an accepted empty field gives an empty string, so
  // callers can tell the two apart.
  if (!ok) return std::nullopt;
  return answer;
}

QString QtServices::openFileDialog(const QString& caption, const QString& filter, bool multiple,
                                   const QString& startFolder) {
  // "PowerPoint Files (*.p*)|*.p*|All Files (*.*)|*.*|" -> Qt's name filters.
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  // Parts are read in name and pattern pairs, and an unpaired last part, such as the empty one
  // after a trailing bar, is dropped. A name without a bracket gets its pattern appended:
  // Text|*.txt becomes Text (*.txt).
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString name = parts[i];
    const QString pattern = parts[i + 1];
    if (!name.contains(QLatin1Char('('))) name += QStringLiteral(" (") + pattern + QLatin1Char(')');
    filters << name;
  }
  QFileDialog dialog(parent_, caption, existingFolder(startFolder));
  setReadableSize(dialog);
  // Qt's own dialog: names the user types are taken as typed, whether or
  // not such a file exists, and several files can still be selected.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (multiple) {
    // Each item view in the dialog's widget tree gets extended selection, since AnyFile mode alone
    // lets only one file be picked.
    for (auto* view : dialog.findChildren<QAbstractItemView*>())
      view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  }
  dialog.setNameFilters(filters);
  if (!filters.isEmpty()) dialog.selectNameFilter(filters.front());
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return {};
  // One file comes back as its full path. Several come back as one string: the first file's
  // folder, then each file name after a NUL character, so /d/a.ppt and /d/b.ppt give /d NUL a.ppt
  // NUL b.ppt.
  if (files.size() == 1) return files.front();
  QString result = QFileInfo(files.front()).absolutePath();
  for (const QString& f : files) result += QChar(u'\0') + QFileInfo(f).fileName();
  return result;
}

QString QtServices::browseForFolder(const QString& prompt, const QString& startFolder) {
  // The desktop's own folder chooser where there is one; Qt's otherwise,
  // which then gets the minimum size.
  QFileDialog dialog(parent_, prompt, existingFolder(startFolder));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  setReadableSize(dialog);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList folders = dialog.selectedFiles();
  // An empty string means the dialog was cancelled or returned nothing.
  return folders.isEmpty() ? QString() : folders.front();
}

// fromUserInput turns a bare host name or a local path into a full URL; the result says whether
// the desktop took it.
bool QtServices::openUrl(const QString& url) { return QDesktopServices::openUrl(QUrl::fromUserInput(url)); }

bool QtServices::startProgram(const QString& program, const QStringList& arguments) {
  // The program runs on its own; only whether it started is reported.
  return QProcess::startDetached(program, arguments);
}

}  // namespace orvanta
