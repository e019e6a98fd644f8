// Every real deck of the shared corpus, cut, reopened and compared with its
// source slide by slide.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cutter.h"
#include "deck_builder.h"
#include "naming.h"
#include "package_checks.h"
#include "recording_host.h"

namespace fs = std::filesystem;
using namespace orvanta;
using namespace orvanta::testing;

namespace {

// Gathers deck paths from the poi and pptxlib subfolders of the corpus directory; a subfolder that
// is not there is passed over, so a missing corpus gives no cases rather than an error.
std::vector<std::string> corpusDecks() {
  std::vector<std::string> out;
  for (const char* sub : {"poi", "pptxlib"}) {
    fs::path dir = fs::path(ORVANTA_CORPUS_DIR) / sub;
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::directory_iterator(dir)) {
      std::string name = e.path().filename().string();
      // Entries whose names begin with "clusterfuzz-", and the one named deck, are left out of the
      // parameters.
      if (name.rfind("clusterfuzz-", 0) == 0 || name == "missing_rels_item.pptx") continue;
      out.push_back(e.path().string());
    }
  }
  // directory_iterator gives no set order, so sorting keeps the order and names of instances the
  // same from run to run.
  std::sort(out.begin(), out.end());
  return out;
}

class CorpusDeck : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusDeck, piecesAreValidAndShowTheSourceSlides) {
  const std::string source = GetParam();
  const PackageSummary original = summarize(source);
  // Each deck is cut twice: into pieces of two slides, then of five.
  for (int interval : {2, 5}) {
    SCOPED_TRACE("interval " + std::to_string(interval));
    TempDir out;
    RecordingHost host;
    CutFileByInterval(source, interval, out.path() + "/", host);
    EXPECT_TRUE(host.messages.empty()) << host.allMessages();
    // Rounds up: 11 slides at interval 5 gives (11 + 4) / 5 = 3 pieces.
    const int expectedPieces = (original.slides + interval - 1) / interval;
    ASSERT_EQ(static_cast<int>(host.saved.size()), expectedPieces);
    const std::string name = fs::path(source).filename().string();
    for (int piece = 1; piece <= expectedPieces; ++piece) {
      const std::string path = out.file(GetFileName(BuildOutputName(name, piece)));
      SCOPED_TRACE(path);
      ASSERT_TRUE(fs::exists(path));
      for (const auto& p : checkPackage(path)) ADD_FAILURE() << p;
      PackageSummary s = summarize(path);
      // Every piece holds `interval` slides but the last, which holds what is left: 11 slides at
      // interval 5 puts min(5, 11 - 10) = 1 slide in piece 3.
      EXPECT_EQ(s.slides, std::min(interval, original.slides - (piece - 1) * interval));
      EXPECT_EQ(s.slideSize, original.slideSize);
      EXPECT_EQ(s.notesSize, original.notesSize);
      EXPECT_EQ(s.mainContentType, original.mainContentType);
      EXPECT_EQ(s.hasVba, original.hasVba);
      // A piece may carry fewer masters than its source, never more.
      EXPECT_LE(s.masters, original.masters);
      for (int i = 1; i <= s.slides; ++i) {
        // Slide i of a piece is source slide (piece - 1) * interval + i: piece 2, slide 3 at
        // interval 5 is source slide 8.
        for (const auto& p : compareSlide(source, (piece - 1) * interval + i, path, i)) {
          ADD_FAILURE() << "slide " << i << ": " << p;
        }
      }
    }
    // Nothing but the pieces lands in the output folder.
    int files = 0;
    // Every entry counts, so a leftover temporary file makes the total exceed expectedPieces.
    for (const auto& e : fs::directory_iterator(out.path())) {
      (void)e;
      ++files;
    }
    EXPECT_EQ(files, expectedPieces);
  }
}

// Written on other threads while the next piece is put together, or
// each in turn: the same files, byte for byte, reported the same way.
TEST_P(CorpusDeck, piecesWrittenOnTheSecondThreadAreTheBytesOfPiecesWrittenInTurn) {
  const std::string source = GetParam();
  struct Run {
    TempDir out;
    RecordingHost host;
  } inTurn, background;
  for (Run* run : {&inTurn, &background}) {
    // The object lives for one pass of the loop, so only the second run writes on other threads.
    const ScopedPieceWriting writing(run == &background);
    // Interval 1 makes one piece per slide, the most pieces a deck can give.
    CutFileByInterval(source, 1, run->out.path() + "/", run->host);
  }
  EXPECT_EQ(background.host.messages, inTurn.host.messages);
  EXPECT_EQ(background.host.warnings, inTurn.host.warnings);
  ASSERT_EQ(background.host.saved.size(), inTurn.host.saved.size());
  // Pieces are paired by index, so both runs must report saved pieces in the same order.
  for (size_t i = 0; i < inTurn.host.saved.size(); ++i) {
    const std::string name = fs::path(inTurn.host.saved[i]).filename().string();
    SCOPED_TRACE(name);
    EXPECT_EQ(fs::path(background.host.saved[i]).filename().string(), name);
    EXPECT_TRUE(readFile(background.out.file(name)) == readFile(inTurn.out.file(name)));
  }
}

// Joins subfolder and file name and turns each non-alphanumeric character into '_', as gtest
// parameter names need: poi/a-b.pptx becomes poi_a_b_pptx.
std::string testName(const ::testing::TestParamInfo<std::string>& info) {
  std::string n =
      fs::path(info.param).parent_path().filename().string() + "_" + fs::path(info.param).filename().string();
  for (char& c : n) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return n;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusDeck, ::testing::ValuesIn(corpusDecks()), testName);

}  // namespace
