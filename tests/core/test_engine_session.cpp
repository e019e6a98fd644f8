// The engine session of a cut: the clipboard, the exported pictures and the
// drawings it keeps belong to the Applications of that cut and end with
// them, so that nothing of a source deck outlives its cut.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "application.h"
#include "cutter.h"
#include "deck.h"
#include "deck_builder.h"
#include "error_trap.h"
#include "opc_package.h"
#include "package_checks.h"
#include "recording_host.h"

namespace fs = std::filesystem;
using namespace orvanta;
using namespace orvanta::testing;

namespace {

// Two slides with a picture background (and a shape, hidden while the
// background is drawn): the cutter exports each background and embeds the
// exported file in the piece's slide.
TestDeck pictureBackgroundDeck() {
  TestDeck deck = plainDeck(2);
  for (TestSlide& s : deck.slides) {
    s.background =
        "<p:bgPr><a:blipFill dpi=\"0\" rotWithShape=\"1\"><a:blip r:embed=\"rIdBg\"/><a:srcRect/><a:stretch>"
        "<a:fillRect/></a:stretch></a:blipFill><a:effectLst/></p:bgPr>";
    s.extraRels =
        "<Relationship Id=\"rIdBg\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
        "Target=\"../media/bg.png\"/>";
  }
  deck.extraEntries["ppt/media/bg.png"] = smallPng(0x336699, 64, 48);
  return deck;
}

TEST(EngineSession, noSourceDeckOutlivesACutWithAPictureBackground) {
  TempDir dir;
  writeDeck(pictureBackgroundDeck(), dir.file("Pictures.pptx"));
  fs::create_directories(dir.file("out"));
  const std::size_t decksBefore = engine::Deck::liveCount();
  RecordingHost host;
  CutFileByInterval(dir.file("Pictures.pptx"), 1, dir.file("out") + "/", host);
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  EXPECT_EQ(engine::Deck::liveCount(), decksBefore);

  // The exported picture was recognised as the slide's own background: the
  // piece carries the source's picture, not a redrawn copy of it.
  ASSERT_EQ(host.saved.size(), 2u);
  for (const std::string& piece : host.saved) {
    SCOPED_TRACE(piece);
    for (const auto& p : checkPackage(piece)) ADD_FAILURE() << p;
    const PackageSummary s = summarize(piece);
    EXPECT_NE(std::find(s.partNames.begin(), s.partNames.end(), "/ppt/media/bg.png"), s.partNames.end());
    EXPECT_EQ(std::count_if(s.partNames.begin(), s.partNames.end(),
                            [](const std::string& n) { return n.rfind("/ppt/media/", 0) == 0; }),
              1);
  }
  // A second cut of the same file starts from nothing either.
  CutFileByInterval(dir.file("Pictures.pptx"), 2, dir.file("out") + "/", host);
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  EXPECT_EQ(engine::Deck::liveCount(), decksBefore);
}

TEST(EngineSession, aSlideIsPastedOnlyThroughAnApplicationOfTheSameSession) {
  TempDir dir;
  writeDeck(plainDeck(2), dir.file("Deck.pptx"));
  engine::Application source;
  source.open(dir.file("Deck.pptx")).slide(2).copy();

  engine::Application stranger;
  EXPECT_THROW(stranger.add().paste(), Failure);

  engine::Application sharing(source.session());
  engine::Presentation& piece = sharing.add();
  piece.paste();
  piece.saveAs(dir.file("piece.pptx"));
  EXPECT_TRUE(compareSlide(dir.file("Deck.pptx"), 2, dir.file("piece.pptx"), 1).empty());
}

TEST(EngineSession, aSlideKeptAfterItsApplicationsEndedFailsCleanlyAndFreesItsDeck) {
  TempDir dir;
  writeDeck(plainDeck(1), dir.file("Deck.pptx"));
  const std::size_t decksBefore = engine::Deck::liveCount();
  std::optional<engine::Slide> kept;
  {
    engine::Application app;
    kept = app.open(dir.file("Deck.pptx")).slide(1);
  }
  EXPECT_EQ(engine::Deck::liveCount(), decksBefore + 1);  // the slide holds its deck
  EXPECT_THROW(kept->copy(), Failure);
  EXPECT_THROW(kept->exportPicture(dir.file("bg.png"), "PNG"), Failure);
  kept.reset();
  EXPECT_EQ(engine::Deck::liveCount(), decksBefore);
}

}  // namespace
