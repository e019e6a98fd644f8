/*
 * Finds the folders and files that the file list adds. CollectSubfolders widens a list of folders
 * level by level, ListMatchingFiles gathers one folder's files that MatchesFilePattern accepts,
 * and wildcard does the case-folded matching behind both pattern checks. The optional pump is
 * called between entries so the window keeps handling events; every call keeps its own iterators
 * and vectors.
 */
#include "folder_walk.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <cstddef>

namespace orvanta::folderwalk {

namespace {

// Example: "a*c" against "abxc": 'a' matches; '*' sets star 1 and mark 1; 'c' fails on 'b' and on
// 'x', each time retrying one character later; 'c' matches the last character, and the pattern
// ends with the text, so true.
bool wildcard(QStringView pattern, QStringView text) {
  // Iterative matching with one backtrack point: linear in practice, never
  // exponential on many stars.
  qsizetype p = 0, t = 0, star = -1, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p].toCaseFolded() == text[t].toCaseFolded())) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
      star = p++;
      mark = t;
    } else if (star >= 0) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == QLatin1Char('*')) ++p;
  return p == pattern.size();
}

}  // namespace

bool MatchesFilePattern(const QString& pattern, const QString& name) {
  // Pattern and name are split at their last dots; a name without a dot has an empty extension.
  const qsizetype pdot = pattern.lastIndexOf(QLatin1Char('.'));
  if (pdot < 0) return wildcard(pattern, name);
  const QStringView basePattern = QStringView(pattern).left(pdot);
  const QStringView extPattern = QStringView(pattern).mid(pdot + 1);
  const qsizetype ndot = name.lastIndexOf(QLatin1Char('.'));
  const QStringView base = ndot < 0 ? QStringView(name) : QStringView(name).left(ndot);
  const QStringView ext = ndot < 0 ? QStringView() : QStringView(name).mid(ndot + 1);
  if (!wildcard(basePattern, base)) {
    // "*.*" and "*" also take names whose dot lies inside the base.
    return wildcard(pattern, name);
  }
  // Example: "*.ppt" against "Deck.pptx": "*" matches "Deck", "ppt" fails on "pptx", then matches
  // its first three characters, so true.
  if (wildcard(extPattern, ext)) return true;
  // Short-name matching of the first platform: three pattern characters
  // match the first three of a longer extension.
  return extPattern.size() == 3 && ext.size() > 3 && wildcard(extPattern, ext.left(3));
}

QString MendRootSeparator(QString path) {
  // Only one of the leading slashes goes.
  if (path.startsWith(QStringLiteral("//"))) path.remove(0, 1);
  return path;
}

bool NameOrder(const QString& a, const QString& b) {
  // Example: "apple" sorts before "Banana"; "Deck" and "deck" fold equal, and the plain comparison
  // puts "Deck" first.
  const int folded = a.compare(b, Qt::CaseInsensitive);
  return folded != 0 ? folded < 0 : a < b;
}

void CollectSubfolders(std::vector<QString>& folders, bool allLevels, const EventPump& pump) {
  std::vector<QString> found;
  for (const QString& entry : folders) {
    // Where this parent's sub-folders begin in found, so each sort orders only one parent's group
    // and the groups stay in parent order.
    const size_t firstOfParent = found.size();
    // Hidden entries are not listed, as the folder search passes them over.
    QDirIterator it(entry, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    if (pump) pump();
    while (it.hasNext()) {
      it.next();
      if (pump) pump();
      const QString name = it.fileName();
      if (name.contains(QLatin1Char('?')) || name == QStringLiteral(".") || name == QStringLiteral("..")) continue;
      const QFileInfo info = it.fileInfo();
      // The entry already ends with '/', so the name joins it directly.
      if (info.isDir() && !info.isSymLink()) found.push_back(entry + name + QLatin1Char('/'));
    }
    std::sort(found.begin() + static_cast<std::ptrdiff_t>(firstOfParent), found.end(), NameOrder);
  }
  // The recursion appends the next levels to found itself, so folders ends with the first level,
  // then the second, and so on.
  if (allLevels && !found.empty()) CollectSubfolders(found, true, pump);
  for (QString& f : found) {
    if (pump) pump();
    folders.push_back(std::move(f));
  }
}

std::vector<QString> ListMatchingFiles(QString folder, const QString& pattern, int* growthSteps) {
  std::vector<QString> names(101);  // index 0 unused; room for 1 to 100
  size_t count = 0;
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
  while (it.hasNext()) {
    it.next();
    const QString name = it.fileName();
    if (!MatchesFilePattern(pattern, name)) continue;
    ++count;
    // Growth happens at the 101st match: room becomes 151, then 201 at the 151st, each step
    // counted in growthSteps when given.
    if (count >= names.size()) {
      names.resize(names.size() + 50);
      if (growthSteps) ++*growthSteps;
    }
    names[count] = name;
  }
  // No match: a single empty text at index 0.
  if (count == 0) return std::vector<QString>(1);
  names.resize(count + 1);
  return names;
}

}  // namespace orvanta::folderwalk
