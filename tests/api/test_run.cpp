// A run over many decks through the public API, as the programs use it:
// names taken in list order across threads and across runs, the cut's
// events as they happen, the wait for a missing deck, and cancellation of a
// deck waiting for its turn.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "deck_builder.h"
#include "orvanta/orvanta.h"

namespace fs = std::filesystem;
namespace api = orvanta::api;
using orvanta::FailureKind;

namespace {

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "orvanta-run-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    for (const char* sub : {"tmp", "out", "one", "two"}) fs::create_directories(dir_ / sub);
    if (const char* before = std::getenv("TMPDIR")) tmpdirBefore_ = before;
    setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
  }
  void TearDown() override {
    if (tmpdirBefore_) {
      setenv("TMPDIR", tmpdirBefore_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    fs::remove_all(dir_);
  }
  std::string deck(const std::string& name, int slides) {
    const std::string path = (dir_ / name).string();
    orvanta::testing::writeDeck(orvanta::testing::plainDeck(slides), path);
    return path;
  }
  std::string out() const { return (dir_ / "out").string(); }

  fs::path dir_;
  std::optional<std::string> tmpdirBefore_;
};

api::CutOptions every(int n) {
  api::CutOptions options;
  options.request = api::Request::Every(n);
  return options;
}

// Two decks of one name from two folders want the same pieces: the earlier
// in the list keeps them even when the later one is cut first, on another
// thread, and the later one is refused whole, live, through its events.
TEST_F(RunTest, TheLaterDeckLosesACollisionWhateverThreadCutsFirst) {
  const std::vector<std::string> decks{deck("one/Talk.pptx", 4), deck("two/Talk.pptx", 6), deck("Other.pptx", 2)};
  api::Run run(decks, out());
  std::vector<api::CutResult> results(decks.size());
  std::vector<std::vector<api::Failure>> told(decks.size());
  std::vector<std::thread> threads;
  for (std::size_t index = decks.size(); index-- > 0;) {
    threads.emplace_back([&, index] {
      api::CutOptions options = every(3);
      options.events.failure = [&, index](const api::Failure& f) { told[index].push_back(f); };
      results[index] = run.cut(index, options);
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_TRUE(results[0].ok());
  EXPECT_EQ(results[0].pieces.size(), 2u);
  ASSERT_EQ(results[1].failures.size(), 1u);
  EXPECT_EQ(results[1].failures[0].kind, FailureKind::NameCollision) << results[1].failures[0].message;
  EXPECT_TRUE(results[1].pieces.empty());
  ASSERT_EQ(told[1].size(), 1u);
  EXPECT_EQ(told[1][0].message, results[1].failures[0].message);
  EXPECT_TRUE(results[2].ok());
  // The winner's pieces hold its four slides, not the loser's six.
  const api::Plan written = api::plan(out() + "/Talk-0002.pptx", api::Request::Every(0));
  EXPECT_EQ(written.slideCount, 1);
}

// Another live run into the same folder is met through the folder; once it
// has ended, its names are free again.
TEST_F(RunTest, RunsSideBySideMeetInTheFolder) {
  const std::string first = deck("one/Talk.pptx", 3);
  const std::string second = deck("two/Talk.pptx", 3);
  std::optional<api::Run> earlier(std::in_place, std::vector<std::string>{first}, out());
  ASSERT_TRUE(earlier->cut(0, every(2)).ok());
  {
    api::Run later({second}, out());
    const api::CutResult refused = later.cut(0, every(2));
    ASSERT_EQ(refused.failures.size(), 1u);
    EXPECT_EQ(refused.failures[0].kind, FailureKind::NameCollision);
  }
  earlier.reset();
  api::Run after({second}, out());
  EXPECT_TRUE(after.cut(0, every(2)).ok());
}

// Slides are told as they are taken and pieces in plan order, each once it
// is on disk under its name and after its last slide was taken.
TEST_F(RunTest, EventsComeInTheOrderOfTheCut) {
  api::Run run({deck("Deck.pptx", 7)}, out());
  std::mutex mutex;
  std::vector<int> taken;
  std::vector<api::PlannedPiece> pieces;
  std::vector<bool> onDisk;
  std::vector<int> takenWhenSaved;
  api::CutOptions options = every(3);
  options.events.slideTaken = [&](int t, int count) {
    const std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(count, 7);
    taken.push_back(t);
  };
  options.events.pieceSaved = [&](const api::PlannedPiece& piece) {
    const std::lock_guard<std::mutex> lock(mutex);
    pieces.push_back(piece);
    onDisk.push_back(fs::exists(piece.path));
    takenWhenSaved.push_back(taken.empty() ? 0 : taken.back());
  };
  const api::CutResult result = run.cut(0, options);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(taken, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  ASSERT_EQ(pieces.size(), 3u);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(pieces[i].number, static_cast<int>(i) + 1);
    EXPECT_EQ(pieces[i].path, result.pieces[i].path);
    EXPECT_EQ(pieces[i].slides, result.pieces[i].slides);
    EXPECT_TRUE(onDisk[i]) << pieces[i].path;
    EXPECT_GE(takenWhenSaved[i], pieces[i].slides.back());
  }
}

// The window waits for a deck that is not there yet; a program that does
// not wait hears at once that it is missing.
TEST_F(RunTest, AMissingDeckIsWaitedForOnlyWhenAsked) {
  const std::string late = (dir_ / "Late.pptx").string();
  const std::string gone = (dir_ / "Gone.pptx").string();
  api::Run run({late, gone}, out());
  int asked = 0;
  api::CutOptions waiting = every(2);
  waiting.events.waitForSource = [&](const std::string& path) {
    EXPECT_EQ(path, late);
    if (++asked == 3) orvanta::testing::writeDeck(orvanta::testing::plainDeck(4), late);
    return true;
  };
  const api::CutResult arrived = run.cut(0, waiting);
  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(arrived.ok());
  EXPECT_EQ(arrived.pieces.size(), 2u);

  std::vector<api::Failure> told;
  api::CutOptions reporting = every(2);
  reporting.events.failure = [&](const api::Failure& f) { told.push_back(f); };
  const api::CutResult missing = run.cut(1, reporting);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].kind, FailureKind::MissingFile);
  EXPECT_EQ(told[0].step, 100);
  EXPECT_EQ(missing.failures.size(), 1u);
}

// A deck whose turn never comes (the one before it is not cut) stops
// waiting when cancelled, or at once when that deck is skipped.
TEST_F(RunTest, ADeckWaitingForItsTurnHearsSkipsAndCancellation) {
  const std::vector<std::string> decks{deck("A.pptx", 2), deck("B.pptx", 2), deck("C.pptx", 2)};
  api::Run run(decks, out());
  api::CutOptions cancelled = every(1);
  std::thread canceller([token = cancelled.cancel] { token.cancel(); });
  const api::CutResult stopped = run.cut(1, cancelled);
  canceller.join();
  EXPECT_TRUE(stopped.pieces.empty());
  EXPECT_FALSE(stopped.ok());
  EXPECT_FALSE(fs::exists(out() + "/B-0001.pptx"));

  run.skip(0);
  const api::CutResult after = run.cut(2, every(1));
  EXPECT_TRUE(after.ok());
  EXPECT_EQ(after.pieces.size(), 2u);
  EXPECT_FALSE(fs::exists(out() + "/A-0001.pptx"));
}

TEST(FolderProblem, SaysWhatIsWrongWithAFolder) {
  EXPECT_EQ(api::folderProblem(fs::temp_directory_path().string()), "");
  EXPECT_EQ(api::folderProblem("/no/such/folder/here"), "does not exist");
}

}  // namespace
