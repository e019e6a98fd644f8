// Every real deck of the shared corpus, cut, reopened and compared with its
// source slide by slide.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cutter.h"
#include "naming.h"
#include "package_checks.h"
#include "recording_host.h"

namespace fs = std::filesystem;
using namespace orvanta;
using namespace orvanta::testing;

namespace {

std::vector<std::string> corpusDecks() {
  std::vector<std::string> out;
  for (const char* sub : {"poi", "pptxlib"}) {
    fs::path dir = fs::path(ORVANTA_CORPUS_DIR) / sub;
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::directory_iterator(dir)) {
      std::string name = e.path().filename().string();
      if (name.rfind("clusterfuzz-", 0) == 0 || name == "missing_rels_item.pptx") continue;
      out.push_back(e.path().string());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

class CorpusDeck : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusDeck, piecesAreValidAndShowTheSourceSlides) {
  const std::string source = GetParam();
  const PackageSummary original = summarize(source);
  for (int interval : {2, 5}) {
    SCOPED_TRACE("interval " + std::to_string(interval));
    TempDir out;
    RecordingHost host;
    CutFileByInterval(source, interval, out.path() + "/", host);
    EXPECT_TRUE(host.messages.empty()) << host.allMessages();
    const int expectedPieces = (original.slides + interval - 1) / interval;
    ASSERT_EQ(static_cast<int>(host.saved.size()), expectedPieces);
    const std::string name = fs::path(source).filename().string();
    for (int piece = 1; piece <= expectedPieces; ++piece) {
      const std::string path = out.file(GetFileName(BuildOutputName(name, piece)));
      SCOPED_TRACE(path);
      ASSERT_TRUE(fs::exists(path));
      for (const auto& p : checkPackage(path)) ADD_FAILURE() << p;
      PackageSummary s = summarize(path);
      EXPECT_EQ(s.slides, std::min(interval, original.slides - (piece - 1) * interval));
      EXPECT_EQ(s.slideSize, original.slideSize);
      EXPECT_EQ(s.notesSize, original.notesSize);
      EXPECT_EQ(s.mainContentType, original.mainContentType);
      EXPECT_EQ(s.hasVba, original.hasVba);
      EXPECT_LE(s.masters, original.masters);
      for (int i = 1; i <= s.slides; ++i) {
        for (const auto& p : compareSlide(source, (piece - 1) * interval + i, path, i)) {
          ADD_FAILURE() << "slide " << i << ": " << p;
        }
      }
    }
    // Nothing but the pieces lands in the output folder.
    int files = 0;
    for (const auto& e : fs::directory_iterator(out.path())) {
      (void)e;
      ++files;
    }
    EXPECT_EQ(files, expectedPieces);
  }
}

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
