// The run's ledger of piece names: what one deck of a run may not replace,
// and the list order in which decks take their names however they are cut.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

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

  const std::string folder = ledger.folder();
  { RunLedger moved(std::move(ledger)); }
  EXPECT_FALSE(fs::exists(folder));
}

TEST(RunLedger, decksTakeTheirNamesInListOrderWhateverOrderTheyAreCutIn) {
  TempDir dir;
  touch(dir.file("First.pptx"));
  touch(dir.file("Second.pptx"));
  touch(dir.file("Third.pptx"));
  RunLedger ledger({dir.file("First.pptx"), dir.file("Second.pptx"), dir.file("Third.pptx")});
  RunLedger worker = RunLedger::Join(ledger.folder());
  const std::string piece = dir.file("Same-0001.pptx");

  // The second deck is ready first, yet waits for the first.
  auto second = std::async(std::launch::async, [&] { return worker.claim(1, dir.file("Second.pptx"), {piece}); });
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  EXPECT_EQ(ledger.claim(0, dir.file("First.pptx"), {piece}), "");
  EXPECT_NE(second.get().find(dir.file("First.pptx")), std::string::npos);

  // A deck that ended without taking names (missing, damaged) lets the next go on.
  RunLedger other({dir.file("First.pptx"), dir.file("Second.pptx")});
  auto waiting = std::async(std::launch::async, [&] { return other.claim(1, dir.file("Second.pptx"), {piece}); });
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
