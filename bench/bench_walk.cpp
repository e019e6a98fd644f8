// Folder-walk benchmark: a generated tree of 20,000 files in 2,000 folders,
// walked as "Add All File(s) In Folder" does, beside `find` over the same
// tree in the same run.

#include <unistd.h>

#include <QCoreApplication>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "folder_walk.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// 2,000 folders, three levels deep (20 at the top, then 10 below each, then
// the rest spread below those), 10 files in each, half of them decks.
void makeTree(const fs::path& root) {
  // Each folder gets ten files: odd f gives .pptx (five of them), f of 2 and 6 gives .txt, and f
  // of 0, 4 and 8 gives .odp.
  auto fill = [&](const fs::path& dir) {
    fs::create_directories(dir);
    for (int f = 0; f < 10; ++f) {
      const char* ext = f % 2 ? ".pptx" : (f % 4 ? ".txt" : ".odp");
      std::ofstream(dir / ("file" + std::to_string(f) + ext)) << 'x';
    }
  };
  std::vector<fs::path> level;
  for (int a = 0; a < 20; ++a) level.push_back(root / ("a" + std::to_string(a)));
  int folders = 0;
  // Folders are filled level by level: depth 0 fills the 20 top folders, depth 1 fills their 200
  // children, and depth 2 fills the first 1,780 grandchildren, stopping at exactly 2,000; names
  // queued for a deeper level are never created.
  for (int depth = 0; folders < 2000; ++depth) {
    std::vector<fs::path> next;
    for (const fs::path& dir : level) {
      if (folders == 2000) break;
      fill(dir);
      ++folders;
      for (int c = 0; c < 10; ++c) next.push_back(dir / ("d" + std::to_string(depth) + "_" + std::to_string(c)));
    }
    level = std::move(next);
  }
}

size_t walk(const QString& root, const QString& pattern) {
  // Each folder in the list keeps a trailing slash, and the listing below drops that last
  // character again.
  std::vector<QString> folders{root + QLatin1Char('/')};
  // CollectSubfolders grows the list in place, and the callback keeps Qt's event loop running
  // while it walks.
  orvanta::folderwalk::CollectSubfolders(folders, true, [] { QCoreApplication::processEvents(); });
  size_t rows = 0;
  for (const QString& f : folders) {
    const auto names = orvanta::folderwalk::ListMatchingFiles(f.left(f.size() - 1), pattern);
    // Entries are counted from index 1 on, and names beginning with '~' are skipped.
    for (size_t i = 1; i < names.size(); ++i) rows += !names[i].startsWith(QLatin1Char('~'));
  }
  return rows;
}

template <class F>
double medianSeconds(int runs, F&& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    f();
    t.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(t.begin(), t.end());
  // With five runs, the sorted middle element t[2] is the median; runs must be at least 1, or t is
  // empty.
  return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The process id in the folder name keeps concurrent runs from sharing one tree.
  const fs::path root = fs::temp_directory_path() / ("orvanta-walk-bench-" + std::to_string(::getpid()));
  makeTree(root);
  size_t files = 0, dirs = 0;
  // This counts everything below root, which should be 2,000 folders and 20,000 files; root itself
  // is not counted.
  for (const auto& e : fs::recursive_directory_iterator(root)) (e.is_directory() ? dirs : files)++;
  const QString q = QString::fromStdString(root.string());
  std::string findAll = "find '";
  findAll += root.string();
  findAll += "' -type f";
  // The -iname '*.ppt*' test matches the .pptx names case-insensitively, and output goes to
  // /dev/null so that printing is left out of the timing.
  const std::string findDecks = findAll + " -iname '*.ppt*' > /dev/null";
  findAll += " > /dev/null";

  size_t decks = 0, all = 0;
  const double walkDecks = medianSeconds(5, [&] { decks = walk(q, QStringLiteral("*.ppt")); });
  const double walkAll = medianSeconds(5, [&] { all = walk(q, QStringLiteral("*.*")); });
  // The shell's exit status is discarded, since only the elapsed time is used.
  const double findD = medianSeconds(5, [&] { (void)std::system(findDecks.c_str()); });
  const double findA = medianSeconds(5, [&] { (void)std::system(findAll.c_str()); });

  std::printf("tree: %zu folders, %zu files (below the start folder, which holds none)\n", dirs, files);
  std::printf("%-28s %10s %10s %8s\n", "walk", "ours (s)", "find (s)", "ratio");
  std::printf("%-28s %10.4f %10.4f %8.2f   (%zu rows)\n", "extension \"ppt\" (*.ppt)", walkDecks, findD,
              walkDecks / findD, decks);
  std::printf("%-28s %10.4f %10.4f %8.2f   (%zu rows)\n", "every file (*.*)", walkAll, findA, walkAll / findA, all);
  std::error_code ec;
  // The error_code overload keeps a failed cleanup from throwing before main returns its result.
  fs::remove_all(root, ec);
  // The exit status is 1 unless the *.ppt walk found 10,000 rows (five per folder) and the *.*
  // walk found 20,000, so the benchmark also checks the walk's counts.
  return (decks == 10000 && all == 20000) ? 0 : 1;
}
