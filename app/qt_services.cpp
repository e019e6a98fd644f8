/*
 * Implements Services with modal Qt dialogs, desktop URL opening and detached processes, all owned
 * by parent_. Message text has its CR LF and lone CR line breaks turned into newlines, and an
 * empty title falls back to kApplicationTitle.
 */
#include "app/qt_services.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

namespace orvanta {

namespace {
// The program's messages break lines with CR LF and with a lone CR.
QString displayText(QString text) {
  // CR LF must be replaced first; otherwise the lone-CR pass would turn "a\r\nb" into "a\n\nb"
  // instead of "a\nb".
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}
QString titleOr(const QString& title) { return title.isEmpty() ? kApplicationTitle : title; }
}  // namespace

Services::Answer QtServices::messageBox(const QString& text, Buttons buttons, Icon icon, const QString& title) {
  QMessageBox box(icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon, titleOr(title),
                  displayText(text),
                  buttons == Buttons::YesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, parent_);
  const int r = box.exec();
  // An Ok-only box reports Ok however it was dismissed. In a Yes/No box, anything but Yes, such as
  // Escape, counts as No.
  if (buttons == Buttons::Ok) return Answer::Ok;
  return r == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

std::optional<QString> QtServices::inputBox(const QString& prompt, const QString& title, const QString& defaultText) {
  bool ok = false;
  QString answer = QInputDialog::getText(parent_, titleOr(title), prompt, QLineEdit::Normal, defaultText, &ok);
  if (!ok) return std::nullopt;
  return answer;
}

QStringList QtServices::openFiles(const QString& caption, const QStringList& filters, bool multiple) {
  QFileDialog dialog(parent_, caption);
  dialog.setNameFilters(filters);
  dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  // The first filter starts out selected.
  if (!filters.isEmpty()) dialog.selectNameFilter(filters.front());
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

QString QtServices::browseForFolder(const QString& prompt) {
  return QFileDialog::getExistingDirectory(parent_, prompt);
}

// fromUserInput accepts a local path or a bare host name as well as a full URL.
bool QtServices::openUrl(const QString& url) { return QDesktopServices::openUrl(QUrl::fromUserInput(url)); }

bool QtServices::startProgram(const QString& program, const QStringList& arguments) {
  return QProcess::startDetached(program, arguments);
}

}  // namespace orvanta
