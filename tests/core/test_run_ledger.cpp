// The run's ledger of piece names: what one deck of a run may not replace,
// and the list order in which decks take their names however they are cut.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "recording_host.h"
#include "run_ledger.h"

namespace fs = std::filesystem;
using orvanta::RunLedger;
using orvanta::testing::TempDir;

namespace {

void touch(const std::string& path) { std::ofstream(path) << "x"; }

TEST(RunLedger, aPieceMayNotReplaceAPieceOfAnotherDeckOrAListedFileButMayReplaceOlderFiles) {
  TempDir dir;
  fs::create_directories(dir.file("a"));
  fs::create_directories(dir.file("b"));
  fs::create_directories(dir.file("out"));
  for (const char* f : {"a/Deck.pptx", "b/Deck.pptx", "A.pptx", "out/A-0001.pptx", "out/Old-0001.pptx"}) {
    touch(dir.file(f));
  }
  // The listed piece is listed through another spelling of the output folder.
  fs::create_directory_symlink(dir.file("out"), dir.file("link"));
  const std::vector<std::string> decks{dir.file("a/Deck.pptx"), dir.file("b/Deck.pptx"), dir.file("A.pptx"),
                                       dir.file("link/A-0001.pptx"), dir.file("a/Deck.pptx")};
  RunLedger ledger(decks);
  const std::string out = dir.file("out") + "/";

  EXPECT_EQ(ledger.claim(0, decks[0], {out + "Deck-0001.pptx", out + "Deck-0002.pptx", out + "Old-0001.pptx"}), "");
  const std::string second = ledger.claim(1, decks[1], {dir.file("out/./Deck-0001.pptx")});
  EXPECT_NE(second.find(decks[0]), std::string::npos) << second;
  EXPECT_NE(second.find("another output folder"), std::string::npos) << second;

  const std::string listed = ledger.claim(2, decks[2], {out + "A-0001.pptx", out + "A-0002.pptx"});
  EXPECT_NE(listed.find("which is itself listed"), std::string::npos) << listed;
  EXPECT_NE(listed.find(decks[3]), std::string::npos) << listed;
  // A refused deck takes none of its names: another may still have them.
  EXPECT_EQ(ledger.claim(3, decks[3], {out + "A-0002.pptx"}), "");
  // The same file listed again gives the same pieces: nothing is lost.
  EXPECT_EQ(ledger.claim(4, decks[4], {out + "Deck-0001.pptx"}), "");
}

// TMPDIR pointed elsewhere for as long as it lives.
class TemporaryFolderSetTo {
 public:
  explicit TemporaryFolderSetTo(const std::string& folder) {
    const char* before = std::getenv("TMPDIR");
    had_ = before != nullptr;
    if (had_) before_ = before;
    setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TemporaryFolderSetTo() {
    if (had_) {
      setenv("TMPDIR", before_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  TemporaryFolderSetTo(const TemporaryFolderSetTo&) = delete;
  TemporaryFolderSetTo& operator=(const TemporaryFolderSetTo&) = delete;

 private:
  bool had_ = false;
  std::string before_;
};

// The names of the files in `folder` that start with a dot.
std::vector<std::string> hidden(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.') names.push_back(name);
  }
  return names;
}

TEST(RunLedger, runsSideBySideInOneFolderRefuseEachOthersNamesUntilTheOtherEnds) {
  TempDir dir;
  fs::create_directories(dir.file("a"));
  fs::create_directories(dir.file("b"));
  fs::create_directories(dir.file("out"));
  touch(dir.file("a/Deck.pptx"));
  touch(dir.file("b/Deck.pptx"));
  const std::string out = dir.file("out") + "/";
  const std::string tmp = dir.file("tmp");
  fs::create_directories(tmp);
  {
    // Nothing of a run goes to the system's temporary folder.
    const TemporaryFolderSetTo privateTmp(tmp);
    auto first = std::make_unique<RunLedger>(std::vector<std::string>{dir.file("a/Deck.pptx")});
    RunLedger second({dir.file("b/Deck.pptx")});
    EXPECT_EQ(first->claim(0, dir.file("a/Deck.pptx"), {out + "Deck-0001.pptx", out + "Deck-0002.pptx"}), "");
    EXPECT_EQ(hidden(dir.file("out")).size(), 1u) << "one claims file per run and folder";
    // The other run sees the claim through another spelling of the folder.
    const std::string refused = second.claim(0, dir.file("b/Deck.pptx"), {dir.file("out/./Deck-0002.pptx")});
    EXPECT_NE(refused.find(dir.file("a/Deck.pptx")), std::string::npos) << refused;
    EXPECT_NE(refused.find("another output folder"), std::string::npos) << refused;
    // Names the first run does not hold are free, and a refused claim took none.
    EXPECT_EQ(second.claim(0, dir.file("b/Deck.pptx"), {out + "Deck-0003.pptx"}), "");
    EXPECT_NE(first->claim(0, dir.file("a/Deck.pptx"), {out + "Deck-0003.pptx"}), "");
    first.reset();
    EXPECT_EQ(hidden(dir.file("out")).size(), 1u) << "the ended run's claims went with it";
    RunLedger third({dir.file("b/Deck.pptx")});
    EXPECT_EQ(third.claim(0, dir.file("b/Deck.pptx"), {out + "Deck-0001.pptx"}), "");
    EXPECT_TRUE(fs::is_empty(tmp));
  }
  EXPECT_TRUE(hidden(dir.file("out")).empty());
}

TEST(RunLedger, theClaimsOfARunThatDiedBlockNobodyAndOnlyOurOwnNamesAreTouched) {
  TempDir dir;
  touch(dir.file("Deck.pptx"));
  // A run killed outright left its claims, unlocked now; a user's file
  // looks like one but is not of our making.
  std::ofstream(dir.file(".orvanta-claims-Dead01"), std::ios::binary) << std::string("X.pptx\0Deck-0001.pptx\0", 23);
  touch(dir.file(".orvanta-claims-mine.txt"));
  touch(dir.file(".orvanta-claims-ab"));
  RunLedger ledger({dir.file("Deck.pptx")});
  EXPECT_EQ(ledger.claim(0, dir.file("Deck.pptx"), {dir.file("Deck-0001.pptx")}), "");
  EXPECT_FALSE(fs::exists(dir.file(".orvanta-claims-Dead01")));
  EXPECT_TRUE(fs::exists(dir.file(".orvanta-claims-mine.txt")));
  EXPECT_TRUE(fs::exists(dir.file(".orvanta-claims-ab")));
}

TEST(RunLedger, decksTakeTheirNamesInListOrderWhateverOrderTheyAreCutIn) {
  TempDir dir;
  touch(dir.file("First.pptx"));
  touch(dir.file("Second.pptx"));
  touch(dir.file("Third.pptx"));
  RunLedger ledger({dir.file("First.pptx"), dir.file("Second.pptx"), dir.file("Third.pptx")});
  const std::string piece = dir.file("Same-0001.pptx");

  // The second deck is ready first, yet waits for the first.
  auto second = std::async(std::launch::async, [&] { return ledger.claim(1, dir.file("Second.pptx"), {piece}); });
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  EXPECT_EQ(ledger.claim(0, dir.file("First.pptx"), {piece}), "");
  EXPECT_NE(second.get().find(dir.file("First.pptx")), std::string::npos);

  // A deck that ended without taking names (missing, damaged) lets the next
  // go on. (The first run still holds `piece`: this run takes another.)
  RunLedger other({dir.file("First.pptx"), dir.file("Second.pptx")});
  const std::string otherPiece = dir.file("Other-0001.pptx");
  auto waiting = std::async(std::launch::async, [&] { return other.claim(1, dir.file("Second.pptx"), {otherPiece}); });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  other.settled(0);
  EXPECT_EQ(waiting.get(), "");

  // A stopped run ends the wait.
  RunLedger stopped({dir.file("First.pptx"), dir.file("Second.pptx")});
  std::atomic<bool> stop{false};
  auto stopping =
      std::async(std::launch::async, [&] { return stopped.claim(1, dir.file("Second.pptx"), {piece}, &stop); });
  stop = true;
  EXPECT_NE(stopping.get(), "");
}

}  // namespace
