// Faults during a cut: one message per fault, each naming its deck; a fault
// that ends a deck's cut leaves the next deck to be cut as usual; pieces
// appear whole, with the usual mode, whatever the length of their names.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "cutter.h"
#include "deck_builder.h"
#include "package_checks.h"
#include "recording_host.h"

namespace fs = std::filesystem;
using namespace orvanta;
using namespace orvanta::testing;

namespace {

class CallbackHost : public RecordingHost {
 public:
  void slideTaken(int taken, int count) override {
    RecordingHost::slideTaken(taken, count);
    if (onSlide) onSlide(taken);
  }
  std::function<void(int)> onSlide;
};

std::vector<std::string> folderNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

TEST(CutFaults, aSourceTruncatedDuringTheCutIsReportedOnceAndTheNextDeckIsCut) {
  TempDir dir;
  writeDeck(plainDeck(60), dir.file("Long.pptx"));
  writeDeck(plainDeck(3), dir.file("Next.pptx"));
  fs::create_directories(dir.file("out"));
  const auto size = fs::file_size(dir.file("Long.pptx"));
  CallbackHost host;
  host.onSlide = [&](int taken) {
    if (taken == 10) fs::resize_file(dir.file("Long.pptx"), size / 2);
  };
  CutFileByInterval(dir.file("Long.pptx"), 1, dir.file("out") + "/", host);
  ASSERT_EQ(host.messages.size(), 1u) << host.allMessages();
  EXPECT_TRUE(startsWith(host.messages[0],
                         "Long.pptx: The presentation was changed on disk while it was being split and can no "
                         "longer be read; the rest of it is not split\r\n"))
      << host.messages[0];
  EXPECT_GE(host.saved.size(), 10u);
  EXPECT_LT(host.saved.size(), 60u);
  for (const std::string& piece : host.saved) EXPECT_TRUE(checkPackage(piece).empty()) << piece;
  EXPECT_EQ(host.frontCalls, 1);

  host.onSlide = nullptr;
  const size_t longPieces = host.saved.size();
  CutFileByInterval(dir.file("Next.pptx"), 1, dir.file("out") + "/", host);
  EXPECT_EQ(host.messages.size(), 1u) << host.allMessages();
  EXPECT_EQ(host.saved.size(), longPieces + 3);
  EXPECT_EQ(folderNames(dir.file("out")).size(), longPieces + 3) << "nothing but pieces in the folder";
}

TEST(CutFaults, theSameFailureForEveryPieceIsShownOnceAndThenCounted) {
  TempDir dir;
  TestDeck deep = plainDeck(6);
  std::string nest;
  for (int i = 0; i < 5000; ++i) nest += "<a:x>";
  for (int i = 0; i < 5000; ++i) nest += "</a:x>";
  for (TestSlide& s : deep.slides) {
    s.extraShapes =
        "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"d\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>" + nest + "</p:sp>";
  }
  writeDeck(deep, dir.file("Deep.pptx"));
  RecordingHost host;
  CutFileByInterval(dir.file("Deep.pptx"), 1, dir.path() + "/", host);
  const std::string what =
      "Deep.pptx: The presentation is damaged: an XML part is nested too deeply to be a real presentation part";
  ASSERT_EQ(host.steps(), (std::vector<int>{216, 216})) << host.allMessages();
  EXPECT_TRUE(startsWith(host.messages[0], what + "\r\n")) << host.messages[0];
  EXPECT_TRUE(startsWith(host.messages[1], what + " (the same failure occurred 5 more times)\r\n")) << host.messages[1];
  EXPECT_TRUE(host.saved.empty());
}

TEST(CutFaults, aSourceThatCannotBeReachedIsReportedInsteadOfAwaited) {
  TempDir dir;
  std::ofstream(dir.file("notes.txt")) << "a file, not a folder";
  RecordingHost host;
  host.onWait = [](const std::string&) { return true; };  // as the window waits
  CutFileByInterval(dir.file("notes.txt/Deck.pptx"), 1, dir.path() + "/", host);
  EXPECT_EQ(host.waits, 0);
  ASSERT_EQ(host.steps(), std::vector<int>{100});
  EXPECT_TRUE(startsWith(host.messages[0], "Deck.pptx: The file " + dir.file("notes.txt/Deck.pptx") +
                                               " cannot be reached: a part of its path is not a folder\r\n"))
      << host.messages[0];
  EXPECT_EQ(host.frontCalls, 1);
}

}  // namespace
