// The folder walk and the file-name matching on real temporary trees.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "folder_walk.h"
#include "recording_host.h"

namespace fs = std::filesystem;
using namespace orvanta::folderwalk;
using orvanta::testing::TempDir;

namespace {

// Creates any missing parent folders, then writes a one-byte file.
void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// The walk starts from the folder with a trailing slash; CollectSubfolders with `true` goes all
// the way down and appends every folder it finds to the same vector.
std::vector<QString> walk(const std::string& start) {
  std::vector<QString> folders{q(start) + QLatin1Char('/')};
  CollectSubfolders(folders, true);
  return folders;
}

// As the cases show, a three-character extension in the pattern also matches longer extensions
// that start with it ("Deck.pptx", "letter.docx"), while "*.pptx" needs the exact extension. Case
// is ignored throughout.
TEST(FilePattern, matchesAsTheFirstPlatformDid) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.ppt", "Deck.ppt", true},    {"*.ppt", "Deck.pptx", true},      {"*.ppt", "Deck.PPTM", true},
      {"*.ppt", "Deck.pp", false},    {"*.ppt", "Deck.xppt", false},     {"*.pptx", "Deck.pptxx", false},
      {"*.txt", "notes.TXT", true},   {"*.txt", "notes.txt.bak", false}, {"*.*", "README", true},
      {"*.*", "a.b.c", true},         {"*.p?t", "x.pot", true},          {"*.ppt", ".ppt", true},
      {"*.doc", "letter.docx", true}, {"*.ppt", "Q3.review.pptx", true}, {"*.pptx", "Deck.ppt", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesFilePattern(QString::fromLatin1(c.pattern), QString::fromLatin1(c.name)), c.match)
        << c.pattern << " vs " << c.name;
  }
}

TEST(FolderWalk, goesLevelByLevelSkippingHiddenAndQuestionMarkFolders) {
  TempDir t;
  const fs::path r = t.path();
  for (const char* d : {"a/a1/a11/a111", "a/a2", "b/b1", ".hidden/inside", "what?/x", "c"})
    fs::create_directories(r / d);
  // The link inside b points back at a, so following it would visit a again without end.
  fs::create_directory_symlink(r / "a", r / "b" / "loop");  // must not make the walk endless
  std::vector<QString> folders = walk(t.path());
  // The 9 folders are the start, a, b, c, a1, a2, b1, a11 and a111; .hidden, what? and b/loop are
  // left out.
  ASSERT_EQ(folders.size(), 9u);
  EXPECT_EQ(folders[0], q(t.path()) + QLatin1Char('/'));
  // Counts the slashes after the start path; since every folder ends in '/', a direct child has
  // depth 1.
  auto depth = [&](const QString& f) { return f.mid(q(t.path()).size()).count(QLatin1Char('/')); };
  // A depth that never decreases shows the walk finishes each level before starting the next.
  for (size_t i = 1; i < folders.size(); ++i) EXPECT_LE(depth(folders[i - 1]), depth(folders[i])) << "level order";
  auto has = [&](const char* rel) {
    return std::find(folders.begin(), folders.end(), q(t.path()) + QLatin1Char('/') + QString::fromLatin1(rel)) !=
           folders.end();
  };
  EXPECT_TRUE(has("a/a1/a11/a111/"));
  EXPECT_TRUE(has("c/"));
  EXPECT_FALSE(has(".hidden/"));
  EXPECT_FALSE(has("what?/"));
  EXPECT_FALSE(has("b/loop/"));
  // One level only.
  std::vector<QString> direct{q(t.path()) + QLatin1Char('/')};
  // With `false` only the start folder's direct children are added.
  CollectSubfolders(direct, false);
  EXPECT_EQ(direct.size(), 4u);  // the start, a, b, c
}

TEST(FolderWalk, listsHiddenFilesButNoFoldersAndGrowsInStepsOfFifty) {
  TempDir t;
  const fs::path r = t.path();
  touch(r / ".hidden.pptx");
  touch(r / "~lock.pptx");
  touch(r / "notes.txt");
  fs::create_directory(r / "folder.pptx");
  // Both .pptx files match, including the hidden one and the one starting with '~'; notes.txt does
  // not match, and folder.pptx is a folder, so it is skipped.
  std::vector<QString> names = ListMatchingFiles(q(t.path()), QStringLiteral("*.ppt"));
  ASSERT_EQ(names.size(), 3u);
  // The first slot of the result is always an empty string, and the matches follow it.
  EXPECT_TRUE(names[0].isEmpty());
  std::vector<QString> found{names[1], names[2]};
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<QString>{QStringLiteral(".hidden.pptx"), QStringLiteral("~lock.pptx")}));

  // The start folder is also accepted with a trailing slash; when nothing matches, only the empty
  // first slot remains.
  std::vector<QString> none = ListMatchingFiles(q(t.path()) + QLatin1Char('/'), QStringLiteral("*.doc"));
  EXPECT_EQ(none, std::vector<QString>(1));

  for (int i = 0; i < 250; ++i) touch(r / "many" / ("deck" + std::to_string(i) + ".pptx"));
  int growth = 0;
  std::vector<QString> many = ListMatchingFiles(q((r / "many").string()), QStringLiteral("*.ppt"), &growth);
  // The 250 matching files plus the empty first slot.
  EXPECT_EQ(many.size(), 251u);
  EXPECT_EQ(growth, 3);  // 100 -> 150 -> 200 -> 250
  // The order is the listing's own, the same as a second listing gives.
  EXPECT_EQ(ListMatchingFiles(q((r / "many").string()), QStringLiteral("*.ppt")), many);
}

TEST(FolderWalk, aWalkStartedInsideAnotherLeavesBothComplete) {
  TempDir t;
  const fs::path r = t.path();
  for (int i = 0; i < 30; ++i) fs::create_directories(r / "outer" / ("o" + std::to_string(i)) / "deep");
  for (int i = 0; i < 20; ++i) fs::create_directories(r / "inner" / ("i" + std::to_string(i)));
  std::vector<QString> innerResult;
  int pumps = 0;
  std::vector<QString> outer{q((r / "outer").string()) + QLatin1Char('/')};
  // The third argument is called while the walk is in progress; here it starts a second walk of a
  // different tree.
  CollectSubfolders(outer, true, [&] {
    if (++pumps == 5) innerResult = walk((r / "inner").string());  // a drop arriving mid-walk
  });
  // 61 = the start folder + 30 "o" folders + 30 "deep" folders below them.
  EXPECT_EQ(outer.size(), 61u);
  // 21 = the start folder + 20 "i" folders.
  EXPECT_EQ(innerResult.size(), 21u);
}

TEST(FolderWalk, theRootFolderMendsItsDoubledSeparator) {
  // Joining the root "/" with a name gives a doubled separator, and only that leading doubling is
  // mended.
  EXPECT_EQ(MendRootSeparator(QStringLiteral("//Deck.pptx")), QStringLiteral("/Deck.pptx"));
  EXPECT_EQ(MendRootSeparator(QStringLiteral("/home/a/Deck.pptx")), QStringLiteral("/home/a/Deck.pptx"));
  std::vector<QString> root{QStringLiteral("/")};
  CollectSubfolders(root, false);
  ASSERT_GT(root.size(), 1u);
  // The children of "/" must not start with a doubled separator.
  EXPECT_FALSE(root[1].startsWith(QStringLiteral("//")));
}

}  // namespace
