// The library as another program uses it: only <orvanta/orvanta.h> and the
// shared library, plus the test suite's deck builder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "deck_builder.h"
#include "orvanta/orvanta.h"
#include "program_run.h"

namespace fs = std::filesystem;
namespace api = orvanta::api;
using orvanta::FailureKind;
using orvanta::testing::plainDeck;
using orvanta::testing::processesNaming;
using orvanta::testing::readFile;
using orvanta::testing::writeDeck;

namespace {

// A folder of the test's own, which is also the temporary folder the
// library uses while the test runs (so that what it leaves there is seen),
// and TMPDIR as it was afterwards.
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six Xs of the pattern in place, which is why the path is held in a
    // non-const string and passed through data(); if it fails, ASSERT_NE returns out of SetUp and
    // the test is marked failed.
    std::string pattern = (fs::temp_directory_path() / "orvanta-api-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "tmp");
    fs::create_directories(dir_ / "out");
    // The old value is saved before it is overwritten; the optional tells an unset TMPDIR apart
    // from one set to an empty text, so TearDown can unset it rather than set it empty.
    if (const char* before = std::getenv("TMPDIR")) tmpdirBefore_ = before;
    // The third argument 1 makes setenv replace any value already there.
    setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
  }
  void TearDown() override {
    // TMPDIR is put back before the folder goes, so nothing after this test looks in the removed
    // folder.
    if (tmpdirBefore_) {
      setenv("TMPDIR", tmpdirBefore_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    // This removes the whole tree, so the decks, the output pieces and anything left in tmp all go
    // with it.
    fs::remove_all(dir_);
  }
  // Writes a plain deck of `slides` slides under the test's folder and returns its full path.
  std::string deck(const std::string& name, int slides) {
    const std::string path = (dir_ / name).string();
    writeDeck(plainDeck(slides), path);
    return path;
  }
  std::string out() const { return (dir_ / "out").string(); }
  // True when the library left nothing behind in the folder TMPDIR names during the test.
  bool temporaryFolderEmpty() const { return fs::is_empty(dir_ / "tmp"); }
  // Each piece's slide numbers in piece order, so a whole cut can be compared against one nested
  // list.
  static std::vector<std::vector<int>> slidesOf(const api::CutResult& r) {
    std::vector<std::vector<int>> slides;
    for (const api::Piece& p : r.pieces) slides.push_back(p.slides);
    return slides;
  }

  fs::path dir_;
  std::optional<std::string> tmpdirBefore_;
};

// Options that cut every n slides; every other option keeps its default.
api::CutOptions every(int n) {
  api::CutOptions options;
  options.request = api::Request::Every(n);
  return options;
}

TEST_F(LibraryTest, PlanNamesThePiecesTheCutWrites) {
  const std::string source = deck("Deck.pptx", 7);
  // Seven slides every three give pieces of slides 1-3, 4-6 and 7, so three pieces with the last
  // holding only slide 7.
  const api::Plan plan = api::plan(source, api::Request::Every(3), out());
  ASSERT_EQ(plan.slideCount, 7);
  ASSERT_EQ(plan.pieces.size(), 3u);
  EXPECT_EQ(plan.pieces[2].slides, (std::vector<int>{7}));
  EXPECT_EQ(plan.pieces[1].path, out() + "/Deck-0002.pptx");
  // One home per slide, indexed from 0: homes[4] is slide 5, `piece` is a 0-based index into
  // pieces and `slide` a 1-based place inside that piece.
  ASSERT_EQ(plan.homes.size(), 7u);
  EXPECT_EQ(plan.homes[4].piece, 1);  // slide 5 is the second slide of the second piece
  EXPECT_EQ(plan.homes[4].slide, 2);
  // Planning only names pieces; the output folder is still empty.
  EXPECT_TRUE(fs::is_empty(out()));

  const api::CutResult result = api::cut(source, out(), every(3));
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.slideCount, 7);
  ASSERT_EQ(result.pieces.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(result.pieces[i].path, plan.pieces[i].path);
    EXPECT_EQ(result.pieces[i].slides, plan.pieces[i].slides);
    EXPECT_TRUE(fs::is_regular_file(result.pieces[i].path));
    // A cut into a folder leaves `bytes` empty; only the in-memory cuts fill it.
    EXPECT_TRUE(result.pieces[i].bytes.empty());
  }
}

TEST_F(LibraryTest, RangesAndSections) {
  const std::string source = deck("Deck.pptx", 6);
  api::CutOptions options;
  options.request = api::Request::InRanges("5-,2-3,9");
  // On six slides "5-" runs to the end (5, 6), "2-3" gives 2 and 3, and "9" lies past the deck;
  // pieces follow the order of the ranges as written, not slide order.
  const api::CutResult ranges = api::cut(source, out(), options);
  EXPECT_EQ(slidesOf(ranges), (std::vector<std::vector<int>>{{5, 6}, {2, 3}}));
  EXPECT_EQ(ranges.pieces[1].label, "2-3");
  // The cut makes no piece for the range past the end; the plan lists its text in leftOut.
  EXPECT_EQ(api::plan(source, options.request).leftOut, (std::vector<std::string>{"9"}));
  // A descending range and an empty text are refused when the request is built, before any deck is
  // read.
  EXPECT_THROW(api::Request::InRanges("3-1"), std::invalid_argument);
  EXPECT_THROW(api::Request::InRanges(""), std::invalid_argument);

  orvanta::testing::TestDeck sectioned = plainDeck(4);
  // Sections name slides by id; with Intro holding 256 and Body 257 to 259, the cut below yields
  // slide 1 and slides 2 to 4, so this deck's first slide carries id 256.
  sectioned.presentationExtra = orvanta::testing::sectionListXml({{"Intro", {256}}, {"Body", {257, 258, 259}}});
  const std::string sections = (dir_ / "Sections.pptx").string();
  writeDeck(sectioned, sections);
  options.request = api::Request::BySections();
  const api::CutResult bySections = api::cut(sections, out(), options);
  EXPECT_EQ(slidesOf(bySections), (std::vector<std::vector<int>>{{1}, {2, 3, 4}}));
  EXPECT_EQ(bySections.pieces[1].label, "Body");
  // A deck without sections, planned by sections, reports deckHasNoSections rather than throwing.
  EXPECT_TRUE(api::plan(source, api::Request::BySections()).deckHasNoSections);
}

// Into memory, from a path or from bytes, the pieces are the files a cut
// into a folder writes, and nothing stays in the temporary folder.
TEST_F(LibraryTest, PiecesInMemoryAreThePiecesOnDisk) {
  // Five slides every two give three pieces: 1-2, 3-4 and 5.
  const std::string source = deck("Deck.pptx", 5);
  const api::CutResult onDisk = api::cut(source, out(), every(2));
  const api::CutResult fromPath = api::cutToMemory(source, every(2));
  // Given the name "Deck", the cut from bytes names its pieces as the cut of Deck.pptx does.
  const api::CutResult fromBytes = api::cutBytes(readFile(source), every(2), "Deck");
  ASSERT_EQ(onDisk.pieces.size(), 3u);
  ASSERT_EQ(fromPath.pieces.size(), 3u);
  ASSERT_EQ(fromBytes.pieces.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string file = readFile(onDisk.pieces[i].path);
    // In memory a piece's path is only the file name the folder cut would give it.
    EXPECT_EQ(fromPath.pieces[i].path, fs::path(onDisk.pieces[i].path).filename().string());
    EXPECT_EQ(fromBytes.pieces[i].path, fromPath.pieces[i].path);
    EXPECT_TRUE(fromPath.pieces[i].bytes == file) << i;
    EXPECT_TRUE(fromBytes.pieces[i].bytes == file) << i;
  }
  EXPECT_TRUE(temporaryFolderEmpty());
}

TEST_F(LibraryTest, FailuresAreValues) {
  // A missing deck comes back as a failure in the result, not as an exception.
  const api::CutResult missing = api::cut((dir_ / "Gone.pptx").string(), out(), every(2));
  ASSERT_EQ(missing.failures.size(), 1u);
  EXPECT_EQ(missing.failures[0].deck, "Gone.pptx");
  EXPECT_EQ(missing.failures[0].kind, FailureKind::MissingFile);
  EXPECT_EQ(missing.failures[0].step, 100);
  // The window's text for the same failure, unchanged.
  EXPECT_NE(missing.failures[0].text.find("Gone.pptx: The file "), std::string::npos);
  // The step number appears in the text as the line of the location tag.
  EXPECT_NE(missing.failures[0].text.find("CutFileByInterval at line 100"), std::string::npos);

  // Bytes that are not a zip at all fail at step 116 as NotAPresentation and give no pieces.
  const api::CutResult notDeck = api::cutBytes("just some text", every(2), "notes.txt");
  ASSERT_FALSE(notDeck.ok());
  EXPECT_EQ(notDeck.failures[0].kind, FailureKind::NotAPresentation);
  EXPECT_EQ(notDeck.failures[0].step, 116);
  EXPECT_TRUE(notDeck.pieces.empty());

  const std::string broken = (dir_ / "Broken.pptx").string();
  // A zip whose content types and presentation parts are cut-off XML.
  orvanta::testing::writeRawZip(broken, {{"[Content_Types].xml", "<Types"}, {"ppt/presentation.xml", "<"}});
  // Unlike cut, plan throws; its api::Error carries the same failure value, deck name included.
  try {
    api::plan(broken, api::Request::Every(1));
    ADD_FAILURE() << "a broken deck was planned";
  } catch (const api::Error& e) {
    EXPECT_EQ(e.kind(), FailureKind::Damaged) << e.what();
    EXPECT_EQ(e.failure().deck, "Broken.pptx");
    // rfind from position 0 tests that what() begins with the deck's name.
    EXPECT_EQ(std::string(e.what()).rfind("Broken.pptx: ", 0), 0u);
  }
  EXPECT_TRUE(temporaryFolderEmpty());
}

// A failure's kind is where it was met, not in the words of the paths its
// message quotes: folders named after the phrases of other kinds.
TEST_F(LibraryTest, AKindIsNotToldByThePathsItsMessageQuotes) {
  struct Case {
    const char* what;
    std::string source;
    std::string folder;
    FailureKind kind;
  };
  // Each path below holds a phrase that could belong to another kind; only where the failure was
  // met decides its kind.
  const std::string ok = deck("Deck.pptx", 3);
  fs::create_directories(dir_ / "password");
  // "plain" is a file, so a deck path under it cannot be reached and reads as CannotRead, not
  // MissingFile.
  writeDeck(plainDeck(1), (dir_ / "password" / "plain").string());
  std::ofstream(dir_ / "LibreOffice docs") << "a file where the output folder should be";
  const std::string mine = deck("Mine.pptx", 3);
  fs::create_directories(dir_ / "it does not exist");
  // The output folder already holds a link named as Mine.pptx's first piece and pointing back at
  // Mine.pptx, so writing that piece would replace its own deck.
  fs::create_symlink(mine, dir_ / "it does not exist" / "Mine-0001.pptx");
  const Case cases[] = {
      {"missing deck", (dir_ / "Out of memory" / "LibreOffice" / "Gone.pptx").string(), out(),
       FailureKind::MissingFile},
      {"unreachable deck", (dir_ / "password" / "plain" / "Deck.pptx").string(), out(), FailureKind::CannotRead},
      {"output folder is a file", ok, (dir_ / "LibreOffice docs").string(), FailureKind::CannotWrite},
      {"output folder gone", ok, (dir_ / "is damaged" / "gone").string(), FailureKind::CannotWrite},
      {"piece would replace its deck", mine, (dir_ / "it does not exist").string(), FailureKind::NameCollision},
  };
  for (const Case& c : cases) {
    const api::CutResult result = api::cut(c.source, c.folder, every(2));
    ASSERT_FALSE(result.failures.empty()) << c.what;
    // Compared by name, so that a mismatch prints the kinds readably.
    EXPECT_EQ(orvanta::FailureKindName(result.failures[0].kind), orvanta::FailureKindName(c.kind))
        << c.what << ": " << result.failures[0].message;
  }
}

TEST(FailureKinds, NamesAreStableAndRoundTrip) {
  EXPECT_EQ(orvanta::FailureKindName(FailureKind::NotAPresentation), "not-a-presentation");
  EXPECT_EQ(orvanta::FailureKindName(FailureKind::NeedsLibreOffice), "needs-libreoffice");
  // Every kind in kFailureKinds maps to a name and back to itself.
  for (FailureKind kind : orvanta::kFailureKinds) {
    EXPECT_EQ(orvanta::FailureKindFromName(orvanta::FailureKindName(kind)), kind);
  }
  // Names are matched exactly: the enumerator's spelling "Damaged" is not a name.
  EXPECT_FALSE(orvanta::FailureKindFromName("Damaged").has_value());
}

// Two decks cut at once on two threads give what each gives alone.
TEST_F(LibraryTest, TwoCutsAtOnce) {
  const std::string a = deck("A.pptx", 40);
  const std::string b = deck("B.pptx", 30);
  const api::CutResult aloneA = api::cutToMemory(a, every(1));
  const api::CutResult aloneB = api::cutToMemory(b, every(2));
  std::atomic<int> started{0};
  api::CutResult togetherA, togetherB;
  auto cut = [&](const std::string& path, int n, api::CutResult& into) {
    // 40 slides every one slide give 40 pieces; 30 slides every two give 15.
    api::CutOptions options = every(n);
    // Neither cut takes its second slide before both have taken one.
    options.progress = [&](const api::Progress& p) {
      // Each cut counts itself in on taking its first slide and then spins until the other has
      // too; once both are in, every later call passes straight through.
      if (p.slidesTaken == 1) ++started;
      // Bounded, so that a cut that failed early does not hang the other.
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (started.load() < 2 && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    };
    into = api::cutToMemory(path, options);
  };
  // std::ref is needed because std::thread copies its arguments and the lambda's third parameter
  // is a non-const reference.
  std::thread first(cut, a, 1, std::ref(togetherA));
  std::thread second(cut, b, 2, std::ref(togetherB));
  first.join();
  second.join();
  ASSERT_TRUE(togetherA.ok());
  ASSERT_TRUE(togetherB.ok());
  ASSERT_EQ(togetherA.pieces.size(), 40u);
  ASSERT_EQ(togetherB.pieces.size(), 15u);
  for (std::size_t i = 0; i < togetherA.pieces.size(); ++i)
    EXPECT_TRUE(togetherA.pieces[i].bytes == aloneA.pieces[i].bytes);
  for (std::size_t i = 0; i < togetherB.pieces.size(); ++i)
    EXPECT_TRUE(togetherB.pieces[i].bytes == aloneB.pieces[i].bytes);
}

TEST_F(LibraryTest, ACutAfterACancelledCut) {
  // More pieces than are ever queued for writing at once, so that the
  // stop comes while slides are still being taken.
  const std::string source = deck("Deck.pptx", 200);
  api::CutOptions options = every(2);
  // Cancels the token of the very options the cut runs with, right after the first piece is
  // written.
  options.progress = [&](const api::Progress& p) {
    if (p.piecesWritten == 1) options.cancel.cancel();
  };
  const api::CutResult stopped = api::cut(source, out(), options);
  EXPECT_TRUE(stopped.stopped);
  ASSERT_FALSE(stopped.failures.empty());
  EXPECT_EQ(stopped.failures.back().kind, FailureKind::Stopped);
  // Two hundred slides every two would make 100 pieces; a cut that stopped early makes fewer, but
  // keeps at least the first.
  EXPECT_LT(stopped.pieces.size(), 100u);
  EXPECT_GE(stopped.pieces.size(), 1u);

  // Fresh options with a fresh token: the earlier stop does not carry over, and the full 100
  // pieces are written.
  const api::CutResult next = api::cut(source, out(), every(2));
  EXPECT_TRUE(next.ok());
  EXPECT_FALSE(next.stopped);
  EXPECT_EQ(next.pieces.size(), 100u);

  // A token cancelled before the cut: nothing is written.
  api::CutOptions early = every(2);
  early.cancel.cancel();
  // With the token already cancelled, the cut stops before taking anything and leaves no temporary
  // files.
  const api::CutResult none = api::cutToMemory(source, early);
  EXPECT_TRUE(none.stopped);
  EXPECT_TRUE(none.pieces.empty());
  EXPECT_TRUE(temporaryFolderEmpty());
}

TEST_F(LibraryTest, AnExceptionFromTheCallbackEndsTheCut) {
  const std::string source = deck("Deck.pptx", 8);
  api::CutOptions options = every(1);
  int calls = 0;
  options.progress = [&](const api::Progress&) {
    ++calls;
    throw std::runtime_error("enough");
  };
  // The callback's own exception leaves the cut with its type unchanged; one call shows the cut
  // ended at its first report.
  EXPECT_THROW(api::cutToMemory(source, options), std::runtime_error);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(temporaryFolderEmpty());
}

bool libreOfficeOnPath() {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  // Splits PATH at colons, and `start <= size` lets the text after the last colon be checked too;
  // when no colon is left, find gives npos, which min clamps to the end. For "/usr/bin:/opt/lo" it
  // checks /usr/bin/soffice, then /opt/lo/soffice, and start then passes the end. Empty entries
  // are skipped.
  for (std::size_t start = 0; start <= folders.size();) {
    const std::size_t colon = std::min(folders.find(':', start), folders.size());
    const std::string folder = folders.substr(start, colon - start);
    if (!folder.empty() && ::access((folder + "/soffice").c_str(), X_OK) == 0) return true;
    start = colon + 1;
  }
  return false;
}

// ORVANTA_CORPUS_DIR is a macro the build must define.
std::string corpus(const std::string& rel) { return std::string(ORVANTA_CORPUS_DIR) + "/" + rel; }

// Polls `done` until it holds or a bound far beyond any conversion passes.
template <class F>
bool eventually(F done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  // Checked before the clock, so a condition that already holds returns at once; otherwise it
  // polls every 20 ms and gives false after three minutes.
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST_F(LibraryTest, WhichDecksLibreOfficeReadsIsToldByContent) {
  // Judged by content: a 97-2003 deck is read through LibreOffice, a password-protected one is
  // not, and neither is a plain .pptx.
  EXPECT_TRUE(api::readThroughLibreOffice(corpus("legacy/bullets.ppt")));
  EXPECT_FALSE(api::readThroughLibreOffice(corpus("legacy/Password_Protected-hello.ppt")));  // never cut
  EXPECT_FALSE(api::readThroughLibreOffice(deck("Deck.pptx", 2)));
  // A 97-2003 deck under another name is still one.
  fs::create_symlink(corpus("legacy/bullets.ppt"), dir_ / "Bullets.pptx");
  EXPECT_TRUE(api::readThroughLibreOffice((dir_ / "Bullets.pptx").string()));
  // A missing file gives false rather than throwing.
  EXPECT_FALSE(api::readThroughLibreOffice((dir_ / "Missing.ppt").string()));
}

class LibreOfficeCut : public LibraryTest {
 protected:
  void SetUp() override {
    // Skipping before the base SetUp means no test folder is made and TMPDIR is not changed.
    if (!libreOfficeOnPath()) GTEST_SKIP() << "LibreOffice (soffice) is not on the PATH";
    LibraryTest::SetUp();
  }
  std::string temporary() const { return (dir_ / "tmp").string(); }
  // The cuts whose LibreOffice is at work now: each names its own private
  // folder in the temporary folder.
  int cutsInLibreOffice() const {
    int cuts = 0;
    std::error_code ec;
    // The error_code form yields no entries, rather than throwing, when tmp cannot be listed.
    for (const auto& entry : fs::directory_iterator(dir_ / "tmp", ec)) {
      if (entry.path().filename().string().rfind("orvanta-", 0) == 0 && !processesNaming(entry.path().string()).empty())
        ++cuts;
    }
    return cuts;
  }
  static bool endedForStop(const api::CutResult& r) {
    for (const api::Failure& f : r.failures) {
      // The tests take a Stopped failure with a step other than 0 as a cut ended in the middle of
      // its LibreOffice conversion.
      if (f.kind == FailureKind::Stopped && f.step != 0) return true;
    }
    return false;
  }
};

TEST_F(LibreOfficeCut, ACancelledCutOfA97DeckEndsItsLibreOfficeAndLeavesNothing) {
  api::CutOptions options = every(1);
  std::atomic<bool> done{false};
  api::CutResult result;
  std::thread cutter([&] {
    result = api::cut(corpus("legacy/bullets.ppt"), out(), options);
    done = true;
  });
  bool atWork = false;
  // The wait ends when exactly one conversion is seen or the cut is over; atWork keeps the result
  // of the last check, so it tells which one happened.
  eventually([&] { return (atWork = cutsInLibreOffice() == 1) || done; });
  // Cancelled either way; if the cut had already finished, the assert after the join reports that.
  options.cancel.cancel();
  cutter.join();
  ASSERT_TRUE(atWork) << "the cut was over before its LibreOffice was seen";
  // Ended while LibreOffice read the deck, not after it was done with it.
  EXPECT_TRUE(result.stopped);
  EXPECT_TRUE(endedForStop(result)) << (result.failures.empty() ? "" : result.failures.front().text);
  EXPECT_TRUE(result.pieces.empty());
  EXPECT_TRUE(fs::is_empty(out()));
  // The ended LibreOffice may take a moment to exit, so its processes are awaited rather than
  // checked once.
  EXPECT_TRUE(eventually([&] { return processesNaming(temporary()).empty(); }));
  EXPECT_TRUE(temporaryFolderEmpty());
}

TEST_F(LibreOfficeCut, CancellingOneCutLeavesTheOtherCutsConversionAlone) {
  fs::create_directories(dir_ / "other");
  // The second cut writes to its own folder, so the two cuts of the same deck never name the same
  // pieces.
  api::CutOptions stopped = every(1), going = every(2);
  std::atomic<int> done{0};
  api::CutResult first, second;
  std::thread a([&] {
    first = api::cut(corpus("legacy/bullets.ppt"), out(), stopped);
    ++done;
  });
  std::thread b([&] {
    second = api::cut(corpus("legacy/bullets.ppt"), (dir_ / "other").string(), going);
    ++done;
  });
  // Both LibreOffice at work at once, then one of the cuts cancelled.
  bool together = false;
  // done > 0 ends the wait if either cut finishes first; `together` then stays false and the
  // assert after the joins fails.
  eventually([&] { return (together = cutsInLibreOffice() == 2) || done > 0; });
  stopped.cancel.cancel();
  a.join();
  b.join();
  ASSERT_TRUE(together) << "the two conversions did not overlap";
  ASSERT_EQ(done.load(), 2);
  EXPECT_TRUE(endedForStop(first));
  EXPECT_TRUE(second.ok()) << (second.failures.empty() ? "" : second.failures.front().text);
  EXPECT_FALSE(second.stopped);
  EXPECT_FALSE(second.pieces.empty());
  // The cut that went on wrote every piece it reports.
  for (const api::Piece& piece : second.pieces) EXPECT_TRUE(fs::exists(piece.path)) << piece.path;
  EXPECT_TRUE(eventually([&] { return processesNaming(temporary()).empty(); }));
  EXPECT_TRUE(temporaryFolderEmpty());
}

}  // namespace
