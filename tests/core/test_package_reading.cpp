// Packages that other readers open: what they tolerate is cut too, while
// damage that matters is still refused.

#include <gtest/gtest.h>

#include <filesystem>

#include "cutter.h"
#include "deck_builder.h"
#include "package_checks.h"
#include "recording_host.h"

namespace fs = std::filesystem;
using namespace orvanta;
using namespace orvanta::testing;

namespace {

struct Cut {
  RecordingHost host;
  std::vector<std::string> pieces;  // full paths, sorted
};

void cutInto(Cut& c, const std::string& src, const std::string& outDir, int interval) {
  CutFileByInterval(src, interval, outDir + "/", c.host);
  for (const auto& e : fs::directory_iterator(outDir)) c.pieces.push_back(e.path().string());
  std::sort(c.pieces.begin(), c.pieces.end());
}

TEST(PackageReading, headersThatDisagreeOnHarmlessFieldsAreRead) {
  struct Case {
    const char* what;
    std::function<void(LocalHeader&)> change;
  };
  // Office and .NET packaging pad local headers with an extra field that
  // the central directory does not carry.
  const std::string padding("\x20\xA2\x06\x00\x28\xA0\x00\x00\x00\x00", 10);
  const std::vector<Case> cases = {
      {"time", [](LocalHeader& h) { h.time = static_cast<std::uint16_t>(h.time ^ 0x1234); }},
      {"date", [](LocalHeader& h) { h.date = static_cast<std::uint16_t>(h.date + 1); }},
      {"version needed", [](LocalHeader& h) { h.versionNeeded = 45; }},
      {"padding field", [&](LocalHeader& h) { h.extra += padding; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, out;
    writeDeck(plainDeck(3), dir.file("deck.pptx"));
    rewriteLocalHeaders(dir.file("deck.pptx"), c.change);
    Cut cut;
    cutInto(cut, dir.file("deck.pptx"), out.path(), 2);
    EXPECT_TRUE(cut.host.messages.empty()) << cut.host.allMessages();
    ASSERT_EQ(cut.pieces.size(), 2u);
    for (const auto& p : cut.pieces) EXPECT_EQ(checkPackage(p), std::vector<std::string>{}) << p;
    EXPECT_TRUE(compareSlide(dir.file("deck.pptx"), 3, cut.pieces[1], 1).empty());
  }
}

TEST(PackageReading, aChecksumMismatchInAPartThatIsReadIsRefused) {
  TempDir dir, out;
  writeDeck(plainDeck(2), dir.file("deck.pptx"));
  rewriteLocalHeaders(dir.file("deck.pptx"), [](LocalHeader& h) {
    if (h.name == "ppt/slides/slide2.xml") h.crc ^= 1;
  });
  Cut cut;
  cutInto(cut, dir.file("deck.pptx"), out.path(), 1);
  ASSERT_FALSE(cut.host.messages.empty());
  EXPECT_NE(
      cut.host.messages[0].find("The presentation is damaged: the part /ppt/slides/slide2.xml cannot be inflated"),
      std::string::npos)
      << cut.host.messages[0];
  // The first slide is sound and makes its piece; the damaged one makes none.
  ASSERT_EQ(cut.pieces.size(), 1u);
  EXPECT_TRUE(checkPackage(cut.pieces[0]).empty());
}

}  // namespace
