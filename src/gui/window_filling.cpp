// Filling the list: the open-file dialog, a folder tree by extension, the
// sample files and what is dropped on the list. Folder walks run off the
// window's thread.

#include <QFileInfo>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>

#include "file_list.h"
#include "folder_walk.h"
#include "main_window.h"
#include "services_error_sink.h"

namespace orvanta {

// The open-file dialog with multiple selection returns one string whose entries are separated by
// NUL characters. A single pick is one full path; several picks are the folder followed by each
// file name. Each trap step reports its own failure by number and the method goes on.
void MainWindow::addFiles() {
  ServicesErrorSink host(services_);
  Trap trap(host, tags::kPushButton1);
  QString fileName;
  QString title, filter;
  trap.run(104, [&] { fileName.clear(); });
  trap.run(108, [&] { title = QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"); });
  trap.run(110, [&] {
    filter = QStringLiteral(
        "PowerPoint Files (*.p*)|*.p*|All Files (*.*)|*.*|OpenDocument Presentations (*.odp *.otp)|*.odp *.otp|");
  });
  trap.run(112, [&] { fileName = services_.openFileDialog(title, filter, true, dialogStartFolder()); });
  if (trap.test(
          114, [&] { return fileName.isEmpty(); }, false))
    return;
  QStringList parts;
  // Example: "/d\0a.ppt\0b.ppt" splits into three parts, so highest is 2 and the rows become
  // /d/a.ppt and /d/b.ppt. A single pick "/d/a.ppt" gives highest 0.
  trap.run(116, [&] { parts = fileName.split(QChar(u'\0')); });
  const qsizetype highest = parts.size() - 1;
  if (highest == 0) {  // [118]
    QString path;
    trap.run(120, [&] { path = parts.at(0); });
    trap.run(122, [&] { filelist::appendRow(fileList, path); });
    // The chosen file's folder is kept as the last dialog folder; an empty path leaves the
    // previous one in place.
    if (!path.isEmpty()) lastDialogFolder_ = QFileInfo(path).absolutePath();
    return;
  }
  if (highest > 0) {  // [124]
    lastDialogFolder_ = parts.at(0);
    for (qsizetype i = 1; i <= highest; ++i) {  // [126], [128]
      QString path;
      trap.run(136, [&] { path = parts.at(0) + QLatin1Char('/') + parts.at(i); });
      trap.run(138, [&] { path = folderwalk::MendRootSeparator(path); });
      trap.run(140, [&] { filelist::appendRow(fileList, path); });
    }
  }
}

void MainWindow::loadSamples() {
  ServicesErrorSink host(services_);
  Trap trap(host, tags::kPushButton3);
  const QString folder = programFolder();
  std::vector<QString> names;
  trap.run(100,
           [&] { names = folderwalk::ListMatchingFiles(folder + QStringLiteral("/Samples"), QStringLiteral("*.*")); });
  // Names are read from index 1, as everywhere a listing is used; index 0 is never added.
  for (size_t i = 1; i < names.size(); ++i) {  // [102]
    trap.run(104, [&] { filelist::appendRow(fileList, folder + QStringLiteral("/Samples/") + names[i]); });
  }
  Services::Answer answer = Services::Answer::No;
  trap.run(106, [&] {
    answer = services_.messageBox(
        QStringLiteral("Would you like this software to open the folder where these sample files are stored (so that "
                       "you can view them before working with them)?"),
        Services::Buttons::YesNo, Services::Icon::None, kApplicationTitle);
  });
  if (answer == Services::Answer::Yes) {
    trap.run(108, [&] { services_.openUrl(QUrl::fromLocalFile(folder + QStringLiteral("/Samples/")).toString()); });
  }
}

void MainWindow::addAllFilesInFolder() {
  ServicesErrorSink host(services_);
  Trap trap(host, tags::kPushButton4);
  QString extension;
  trap.run(100, [&] {
    extension = services_
                    .inputBox(QStringLiteral(
                                  "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for "
                                  "all doc files, etc.)"),
                              kApplicationTitle, QStringLiteral("ppt"))
                    .value_or(QString());
  });
  // A cancelled box gives no value and so an empty extension, which ends here. The pattern is "*."
  // plus the answer: "ppt" gives "*.ppt", and "*" gives "*.*".
  if (trap.test(
          102, [&] { return extension.isEmpty(); }, false))
    return;
  QString folder;
  trap.run(104, [&] { folder = chooseFolder(QStringLiteral("Please select folder:")); });
  if (trap.test(
          106, [&] { return folder.isEmpty(); }, false))
    return;
  // The pointer turns busy only after both questions, so the early returns never leave it busy. A
  // failed step does not stop the trap, so the reset at the end still runs.
  trap.run(112, [&] { setPointer(Pointer::Busy); });
  std::vector<QString> folders;
  // Every folder entry ends with one separator. The subfolder walk fills in the rest of this list,
  // and left(size - 1) later strips that separator.
  trap.run(114, [&] { folders.push_back(folder + QLatin1Char('/')); });
  trap.run(116, [&] { offWindowThread([&] { folderwalk::CollectSubfolders(folders, true); }); });
  std::vector<Listing> listings;
  trap.run(122, [&] { listings = listFolders(folders, QStringLiteral("*.") + extension); });
  for (size_t f = 0; f < folders.size(); ++f) {  // [118]
    const QString& entry = folders[f];
    QString path;
    trap.run(120, [&] { path = entry.left(entry.size() - 1); });
    std::vector<QString> names;
    // take rethrows a folder's stored listing failure here, on the window's thread, under the
    // listing's own step number; that folder then adds nothing. If listFolders itself failed,
    // listings is empty and at(f) throws the same way.
    trap.run(122, [&] { names = listings.at(f).take(); });
    for (size_t i = 1; i < names.size(); ++i) {  // [124]
      // Names beginning with a tilde are skipped. If the check itself fails, the fallback true
      // keeps the name.
      if (!trap.test(
              126, [&] { return !names[i].startsWith(QLatin1Char('~')); }, true))
        continue;
      QString row;
      trap.run(128, [&] { row = path + QLatin1Char('/') + names[i]; });
      trap.run(132, [&] { filelist::appendRow(fileList, folderwalk::MendRootSeparator(row)); });
    }
  }
  trap.run(136, [&] { setPointer(Pointer::Default); });
}

// Each folder gets its own Listing, filled on a worker thread. A folder that cannot be listed
// keeps its exception instead of stopping the others, and take() raises it later.
std::vector<MainWindow::Listing> MainWindow::listFolders(const std::vector<QString>& folders, const QString& pattern) {
  std::vector<Listing> listings(folders.size());
  offWindowThread([&] {
    for (size_t f = 0; f < folders.size(); ++f) {
      try {
        // Each folder's files come in name order, whatever order the file
        // system lists them in.
        std::vector<QString> names = folderwalk::ListMatchingFiles(folders[f].left(folders[f].size() - 1), pattern);
        // Index 0 stays where it is; only the names after it are sorted.
        if (names.size() > 1) std::sort(names.begin() + 1, names.end(), folderwalk::NameOrder);
        listings[f].names = std::move(names);
      } catch (...) {
        listings[f].error = std::current_exception();
      }
    }
  });
  return listings;
}

// Throws the stored failure, if there is one; otherwise hands over the names by moving them out.
std::vector<QString> MainWindow::Listing::take() {
  if (error) std::rethrow_exception(error);
  return std::move(names);
}

// A drop is refused while the list is locked, and when there is no data or the data carries no
// URLs.
bool MainWindow::acceptsDrop(const QMimeData* mime) const { return !listLocked() && mime && mime->hasUrls(); }

void MainWindow::addDroppedPaths(const QMimeData* mime) {
  if (!mime) return;
  ServicesErrorSink host(services_);
  Trap trap(host, tags::kListView1DragDrop);
  QStringList paths;
  trap.run(100, [&] {
    // Only local-file URLs are kept; any other dropped URL is ignored.
    for (const QUrl& url : mime->urls()) {
      if (url.isLocalFile()) paths << url.toLocalFile();
    }
  });
  for (const QString& dropped : paths) {  // [102]
    QString path;
    // Trailing separators are removed, but a lone "/" is kept so that the root stays a path.
    trap.run(104, [&] {
      path = dropped;
      while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    });
    // A hidden folder is not reported by the folder search and so counts
    // as a file; a path that cannot be examined counts as a file too.
    const bool folder = trap.test(
        106,
        [&] {
          const QFileInfo info(path);
          return info.isDir() && !info.isHidden();
        },
        false);
    if (!folder) {
      trap.run(108, [&] { filelist::appendRow(fileList, path); });
      continue;
    }
    std::vector<QString> folders;
    // The root already ends with its separator and does not get a second one. "/" gives the entry
    // "/", whose dir is then "", so its rows are "/name". "/home/u" gives the entry "/home/u/".
    trap.run(110, [&] { folders.push_back(path == QStringLiteral("/") ? path : path + QLatin1Char('/')); });
    trap.run(112, [&] { offWindowThread([&] { folderwalk::CollectSubfolders(folders, true); }); });
    std::vector<Listing> listings;
    trap.run(118, [&] { listings = listFolders(folders, QStringLiteral("*.*")); });
    for (size_t f = 0; f < folders.size(); ++f) {  // [114]
      const QString& entry = folders[f];
      QString dir;
      trap.run(116, [&] { dir = entry.left(entry.size() - 1); });
      std::vector<QString> names;
      trap.run(118, [&] { names = listings.at(f).take(); });
      for (size_t i = 1; i < names.size(); ++i) {  // [120]
        if (!trap.test(
                122, [&] { return !names[i].startsWith(QLatin1Char('~')); }, true))
          continue;
        trap.run(124, [&] { filelist::appendRow(fileList, dir + QLatin1Char('/') + names[i]); });
      }
    }
  }
}

}  // namespace orvanta
