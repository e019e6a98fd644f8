// Cut plans: slide ranges as the user writes them, sections, every N
// slides, the pieces' names, and cuts and dry runs that follow a plan.

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "application.h"
#include "cut_plan.h"
#include "cutter.h"
#include "deck_builder.h"
#include "error_trap.h"
#include "opc_package.h"
#include "package_checks.h"
#include "recording_host.h"

namespace fs = std::filesystem;
using namespace orvanta;
using namespace orvanta::testing;

namespace {

const std::string kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::vector<std::vector<std::int32_t>> slidesOf(const CutPlan& plan) {
  std::vector<std::vector<std::int32_t>> out;
  for (const auto& p : plan.pieces) out.push_back(p.slides);
  return out;
}

std::vector<std::string> labelsOf(const CutPlan& plan) {
  std::vector<std::string> out;
  for (const auto& p : plan.pieces) out.push_back(p.label);
  return out;
}

// ---------------------------------------------------------------- ranges text

TEST(SlideRanges, itemsAreReadInTheOrderGivenWithOpenEndsAndBlanks) {
  // An open end is held as 0 for the last slide ("20-" becomes {20, 0}), a single number becomes a
  // range of one ({6, 6}), and items stay in the order written, not sorted, so "9-12" stays ahead
  // of "20-".
  EXPECT_EQ(ParseSlideRanges("1-5,6,9-12,20-"), (std::vector<SlideRange>{{1, 5}, {6, 6}, {9, 12}, {20, 0}}));
  // Blanks around numbers, dashes and commas are passed over, and an open end may be followed by
  // blanks before the next comma or the end of the text.
  EXPECT_EQ(ParseSlideRanges(" 7 - 9 , 3 ,2- "), (std::vector<SlideRange>{{7, 9}, {3, 3}, {2, 0}}));
  // A range whose two ends are equal is kept as written, as {4, 4}, and is not refused.
  EXPECT_EQ(ParseSlideRanges("4-4"), (std::vector<SlideRange>{{4, 4}}));
  // Formatting a parsed range gives back the same text for three shapes: a closed range, a single
  // slide written without a dash, and an open end written with a trailing dash.
  for (const std::string text : {"1-5", "6", "20-"}) {
    EXPECT_EQ(FormatSlideRange(ParseSlideRanges(text).front()), text);
  }
}

// One refused input and a fragment that its Failure message must contain, so the wording around
// the fragment may change without breaking the case.
struct BadRanges {
  std::string text;
  std::string says;  // a part of the message that tells what is wrong
};

// Lets gtest show a failing parameter as its quoted text instead of the struct's raw bytes.
void PrintTo(const BadRanges& b, std::ostream* os) { *os << '"' << b.text << '"'; }

class BadRangesText : public ::testing::TestWithParam<BadRanges> {};

TEST_P(BadRangesText, isRefusedWithAMessageThatSaysWhy) {
  // Any text that parses records a failure. A thrown Failure passes only if its what() holds the
  // expected fragment, and an exception of another type is left for gtest to report as an error.
  try {
    ParseSlideRanges(GetParam().text);
    ADD_FAILURE() << "accepted";
  } catch (const Failure& f) {
    EXPECT_NE(std::string(f.what()).find(GetParam().says), std::string::npos) << f.what();
  }
}

// The cases cover blank text, empty items counted from 1 ("1-5,,6" fails at item 2), malformed
// items, a zero at either end, a backwards range, and a number too big to be any slide number.
INSTANTIATE_TEST_SUITE_P(
    Refused, BadRangesText,
    ::testing::Values(
        BadRanges{"", "No slide ranges given"}, BadRanges{"  ", "No slide ranges given"},
        BadRanges{"1-5,,6", "Slide range 2 of \"1-5,,6\" is empty"},
        BadRanges{"3,", "Slide range 2 of \"3,\" is empty"}, BadRanges{"1-2-3", "\"1-2-3\" is not a slide range"},
        BadRanges{"-4", "\"-4\" is not a slide range"}, BadRanges{"+3", "\"+3\" is not a slide range"},
        BadRanges{"1.5", "\"1.5\" is not a slide range"}, BadRanges{"two", "\"two\" is not a slide range"},
        BadRanges{"1 2", "\"1 2\" is not a slide range"}, BadRanges{"0", "\"0\": slides are numbered from 1"},
        BadRanges{"2,0-4", "\"0-4\": slides are numbered from 1"},
        BadRanges{"3-0", "\"3-0\": slides are numbered from 1"}, BadRanges{"5-3", "\"5-3\" runs backwards"},
        BadRanges{"1-99999999999", "larger than any presentation has"}));

// ---------------------------------------------------------------- plans

TEST(CutPlans, everyNGivesConsecutivePiecesOfNTheLastShorter) {
  // The counts include 0, and the intervals include negative and zero values, which the checks
  // below require to give a single piece of all slides, or no piece at all when the deck is empty.
  for (std::int32_t count : {0, 1, 7, 12}) {
    for (std::int32_t interval : {-3, 0, 1, 3, 5, 12, 40}) {
      SCOPED_TRACE(std::to_string(count) + " slides every " + std::to_string(interval));
      const CutPlan plan = PlanEvery(interval, count);
      std::vector<std::int32_t> all;
      // Joining the pieces must give 1..count once each, in order. Each piece but the last must
      // hold exactly interval slides when interval is positive, and no piece may be empty.
      for (size_t i = 0; i < plan.pieces.size(); ++i) {
        const auto& slides = plan.pieces[i].slides;
        all.insert(all.end(), slides.begin(), slides.end());
        if (interval > 0 && i + 1 < plan.pieces.size()) {
          EXPECT_EQ(static_cast<int>(slides.size()), interval);
        }
        EXPECT_FALSE(slides.empty());
      }
      // Slides 1..count in order: count 7 gives 1 to 7, and count 0 gives an empty vector that
      // only an empty plan matches.
      std::vector<std::int32_t> expected(static_cast<size_t>(count));
      std::iota(expected.begin(), expected.end(), 1);
      EXPECT_EQ(all, expected);
      // An interval that is not positive, or that reaches the whole deck, gives one piece: 7
      // slides every 12 give one piece of 7, and 0 slides give none.
      if (interval <= 0 || interval >= count) {
        EXPECT_EQ(plan.pieces.size(), count > 0 ? 1u : 0u);
      }
    }
  }
}

TEST(CutPlans, rangesAreCutAtTheLastSlideAndThoseBeyondItGiveNoPiece) {
  // On 10 slides, "8-" runs to slide 10 and "9-40" is cut to 9 and 10. "2-3" and "3" overlap and
  // both stay, while "12-" and "11" start past slide 10 and go to leftOut as written.
  const CutPlan plan = PlanRanges(ParseSlideRanges("8-,2-3,3,9-40,12-,11"), 10);
  EXPECT_EQ(slidesOf(plan), (std::vector<std::vector<std::int32_t>>{{8, 9, 10}, {2, 3}, {3}, {9, 10}}));
  // Labels keep the text as the user wrote it, so the cut range is still labelled "9-40".
  EXPECT_EQ(labelsOf(plan), (std::vector<std::string>{"8-", "2-3", "3", "9-40"}));
  EXPECT_EQ(plan.leftOut, (std::vector<std::string>{"12-", "11"}));
}

TEST(CutPlans, sectionsGiveAPieceEachAndNoSlideIsLost) {
  // Sections hold 1-based slide numbers here, and a section may name a slide another section
  // already holds.
  const std::vector<Section> sections{{"Intro", {1, 2}}, {"Empty", {}}, {"Body", {3, 5}}, {"Again", {2}}};
  const CutPlan plan = PlanSections(sections, 6);
  // "Again" names a slide "Intro" holds; 4 and 6 are in no section.
  EXPECT_EQ(slidesOf(plan), (std::vector<std::vector<std::int32_t>>{{1, 2}, {3, 5}, {4, 6}}));
  // The slides no section claims form a last piece with an empty label. "Empty" and "Again" end up
  // with no slide of their own, so they give no piece and go to leftOut by name.
  EXPECT_EQ(labelsOf(plan), (std::vector<std::string>{"Intro", "Body", ""}));
  EXPECT_EQ(plan.leftOut, (std::vector<std::string>{"Empty", "Again"}));
  EXPECT_FALSE(plan.deckHasNoSections);

  // With no sections at all, every slide goes into one piece, and deckHasNoSections tells this
  // apart from a deck whose sections cover everything.
  const CutPlan none = PlanSections({}, 4);
  EXPECT_TRUE(none.deckHasNoSections);
  EXPECT_EQ(slidesOf(none), (std::vector<std::vector<std::int32_t>>{{1, 2, 3, 4}}));
}

TEST(CutPlans, piecesAreNamedLikeTheCuttersAndASlideLivesInTheFirstPieceHoldingIt) {
  // On 5 slides, the ranges 4-5 and 1-4 overlap at slide 4.
  CutPlan plan = PlanRanges(ParseSlideRanges("4-5,1-4"), 5);
  // The doubled slash of the output folder is collapsed, and each piece is named by the source's
  // stem plus its 1-based number in four digits.
  NamePieces(plan, "/talks/Q3 Review.pptx", "/out//");
  ASSERT_EQ(plan.pieces.size(), 2u);
  EXPECT_EQ(plan.pieces[0].number, 1);
  EXPECT_EQ(plan.pieces[0].path, "/out/Q3 Review-0001.pptx");
  EXPECT_EQ(plan.pieces[1].path, "/out/Q3 Review-0002.pptx");
  // homeOf takes a 0-based slide index and gives the first piece (0-based) that holds the slide,
  // and the slide's 1-based place there. Slides 1 to 3 live in piece 1 at places 1 to 3, and
  // slides 4 and 5 in piece 0 at 1 and 2, because piece 0 holds slide 4 before piece 1 does.
  auto siblings = SiblingPiecesOf(plan);
  EXPECT_EQ(siblings->files, (std::vector<std::string>{"Q3 Review-0001.pptx", "Q3 Review-0002.pptx"}));
  const std::vector<std::pair<std::size_t, std::int32_t>> homes{{1, 1}, {1, 2}, {1, 3}, {0, 1}, {0, 2}};
  for (std::size_t s = 0; s < homes.size(); ++s) {
    const SiblingPieces::Home* home = siblings->homeOf(s);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(std::make_pair(home->piece, home->slide), homes[s]) << "slide " << s + 1;
  }
  // A source name without an extension gives no piece names, and so no
  // place to link to.
  CutPlan unnamed = PlanEvery(2, 3);
  // A source name with no extension leaves every piece path empty.
  NamePieces(unnamed, "/talks/README", "/out/");
  EXPECT_EQ(unnamed.pieces[1].path, "");
  EXPECT_EQ(SiblingPiecesOf(unnamed)->homeOf(0), nullptr);
  // The cutter reports why when the piece is due, from the plan: nothing of
  // such a deck can be saved.
  EXPECT_EQ(PathToSave(plan.pieces[1]), "/out/Q3 Review-0002.pptx");
  // For a piece left unnamed because the source name has no extension, PathToSave throws
  // DeckFatal, whose message says the whole presentation is not split.
  try {
    PathToSave(unnamed.pieces[0]);
    ADD_FAILURE() << "a piece without a name has no path to save";
  } catch (const DeckFatal& e) {
    EXPECT_EQ(std::string(e.what()),
              "Invalid procedure call or argument: the file name has no extension (such as .pptx), so its pieces "
              "cannot be named; the presentation is not split");
  }
  // A name too long to take apart fails on its own, without ending the deck.
  CutPlan tooLong = PlanEvery(1, 1);
  // A 40000-character name leaves this piece's path empty without setting noPieceCanBeNamed, so
  // PathToSave throws a plain Failure for this piece alone.
  NamePieces(tooLong, "/talks/" + std::string(40000, 'x') + ".pptx", "/out/");
  EXPECT_EQ(tooLong.pieces[0].path, "");
  EXPECT_FALSE(tooLong.pieces[0].noPieceCanBeNamed);
  EXPECT_THROW(PathToSave(tooLong.pieces[0]), Failure);
}

// ---------------------------------------------------------------- sections read

TEST(DeckSections, areReadInOrderWithTheirSlidesByNumber) {
  TempDir dir;
  TestDeck deck = plainDeck(5);
  // The ids 256 to 260 are the five slides in order, as the expected numbers show. The first
  // section lists its ids backwards yet comes back sorted by slide number, and the escaped
  // ampersand in its name comes back as a plain '&'.
  deck.presentationExtra =
      sectionListXml({{"Opening &amp; aims", {257, 256}}, {"Empty", {}}, {"Rest", {258, 999, 256, 259, 260}}});
  writeDeck(deck, dir.file("Sec.pptx"));
  engine::Application app;
  engine::Presentation& p = app.open(dir.file("Sec.pptx"));
  const std::vector<Section> sections = p.sections();
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0].name, "Opening & aims");
  EXPECT_EQ(sections[0].slides, (std::vector<std::int32_t>{1, 2}));
  EXPECT_TRUE(sections[1].slides.empty());
  // An unknown id is passed over; slide 1 belongs to the first section.
  EXPECT_EQ(sections[2].slides, (std::vector<std::int32_t>{3, 4, 5}));
  // A presentation made of pasted slides has no sections of its own.
  p.slide(3).copy();
  engine::Presentation& made = app.add();
  made.paste();
  EXPECT_THROW(made.sections(), Failure);

  // A deck saved without any section list gives an empty vector, not a throw as for the pasted
  // deck above.
  writeDeck(plainDeck(2), dir.file("Plain.pptx"));
  EXPECT_TRUE(app.open(dir.file("Plain.pptx")).sections().empty());
}

// ---------------------------------------------------------------- cuts

std::string pieceFile(const TempDir& dir, const std::string& stem, int n) {
  // Builds the path of piece n in dir/out the way the cutter names it: the stem, a dash, n in four
  // digits, then ".pptx". 32 bytes hold the suffix for any int.
  char name[32];
  std::snprintf(name, sizeof name, "-%04d.pptx", n);
  return dir.file("out/" + stem + name);
}

TEST(PlannedCuts, rangesCutTheirSlidesInOrderAndLinksFollowThePlan) {
  TempDir dir;
  fs::create_directory(dir.file("out"));
  TestDeck deck = plainDeck(10);
  // A text shape whose run carries a slide-jump hyperlink through relationship rid, so the cutter
  // has to rewrite the link to wherever the target slide ends up.
  auto link = [](const std::string& rid, const std::string& text) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"9\" name=\"L\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/><p:txBody>"
           "<a:bodyPr/><a:p><a:r><a:rPr lang=\"en-US\"><a:hlinkClick r:id=\"" +
           rid + "\" action=\"ppaction://hlinksldjump\"/></a:rPr><a:t>" + text + "</a:t></a:r></a:p></p:txBody></p:sp>";
  };
  // A slide relationship for rid, pointing at slide<n>.xml next to the linking slide.
  auto rel = [](const std::string& rid, int slide) {
    return "<Relationship Id=\"" + rid + "\" Type=\"" + kRelNs + "slide\" Target=\"slide" + std::to_string(slide) +
           ".xml\"/>";
  };
  // Slide 3 (index 2) links to slides 2, 9 and 5, which the plan below puts in the same piece, in
  // another piece and in no piece.
  deck.slides[2].extraShapes = link("rIdTo2", "to two") + link("rIdTo9", "to nine") + link("rIdTo5", "to five");
  deck.slides[2].extraRels = rel("rIdTo2", 2) + rel("rIdTo9", 9) + rel("rIdTo5", 5);
  const std::string source = dir.file("Deck.pptx");
  writeDeck(deck, source);

  // On 10 slides this plans 8-10, 2-3 and 3, and leaves "12-" out.
  const CutRequest request = CutRequest::InRanges(ParseSlideRanges("8-,2-3,3,12-"));
  // The dry run names the pieces but writes nothing, as the next check shows. The real cut must
  // then save exactly the planned paths with the planned slides.
  const CutPlan dry = PlanFileCut(source, request, dir.file("out") + "/");
  EXPECT_TRUE(sortedNamesIn(dir.file("out")).empty());
  RecordingHost host;
  const CutPlan followed = CutFile(source, request, dir.file("out") + "/", host);
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  EXPECT_EQ(slidesOf(followed), slidesOf(dry));
  EXPECT_EQ(followed.leftOut, (std::vector<std::string>{"12-"}));
  std::vector<std::string> paths;
  for (const auto& p : dry.pieces) paths.push_back(p.path);
  EXPECT_EQ(host.saved, paths);
  EXPECT_EQ(host.savedSlides, slidesOf(dry));
  EXPECT_EQ(sortedNamesIn(dir.file("out")),
            (std::vector<std::string>{"Deck-0001.pptx", "Deck-0002.pptx", "Deck-0003.pptx"}));
  // Progress counts the slides taken, out of all the plan takes.
  ASSERT_EQ(host.progress.size(), 6u);
  EXPECT_EQ(host.progress.back(), std::make_pair(6, 6));

  for (const auto& piece : followed.pieces) {
    for (const auto& p : checkPackage(piece.path)) ADD_FAILURE() << piece.path << ": " << p;
    for (size_t i = 0; i < piece.slides.size(); ++i) {
      for (const auto& p : compareSlide(source, piece.slides[i], piece.path, static_cast<int>(i + 1))) {
        ADD_FAILURE() << piece.path << " slide " << i + 1 << ": " << p;
      }
    }
  }
  // Slide 3 is in pieces 2 and 3: from piece 2 its link to slide 2 stays a
  // slide jump; from piece 3 it opens piece 2. Slide 9 lives in piece 1 at
  // 2; slide 5 is in no piece, so its link goes.
  auto second = opc::Package::open(pieceFile(dir, "Deck", 2));
  const opc::Relationship* toTwo = second->relationship("/ppt/slides/slide2.xml", "rIdTo2");
  ASSERT_NE(toTwo, nullptr);
  // In piece 2, slide 2 becomes slide 1, so the jump now resolves to slide1.xml in the same piece.
  EXPECT_EQ(toTwo->resolved, "/ppt/slides/slide1.xml");
  auto third = opc::Package::open(pieceFile(dir, "Deck", 3));
  const std::string slide = third->readXml("/ppt/slides/slide1.xml");
  // Links to other pieces become hlinkpres jumps whose slideindex is the target's place in its own
  // piece: 1 for slide 2 in piece 2, and 2 for slide 9 in piece 1.
  EXPECT_NE(slide.find("action=\"ppaction://hlinkpres?slideindex=1\""), std::string::npos);
  EXPECT_NE(slide.find("action=\"ppaction://hlinkpres?slideindex=2\""), std::string::npos);
  // The relationship targets are bare file names of sibling pieces, which resolve against the
  // folder the linking piece is in.
  EXPECT_EQ(third->relationship("/ppt/slides/slide1.xml", "rIdTo2")->target, "Deck-0002.pptx");
  EXPECT_EQ(third->relationship("/ppt/slides/slide1.xml", "rIdTo9")->target, "Deck-0001.pptx");
  EXPECT_EQ(third->relationship("/ppt/slides/slide1.xml", "rIdTo5"), nullptr);
  // The link's text stays even where the link itself is removed.
  EXPECT_NE(slide.find(">to five<"), std::string::npos);
}

TEST(PlannedCuts, rangesThatMatchAnEveryNCutWriteTheSameEntries) {
  TempDir dir;
  TestDeck deck = plainDeck(5);
  // A notes page and a slide background add parts beyond the plain slides, which both ways of
  // cutting must write alike.
  deck.slides[4].notes = true;
  deck.slides[1].background = "<p:bgPr><a:solidFill><a:srgbClr val=\"336699\"/></a:solidFill><a:effectLst/></p:bgPr>";
  writeDeck(deck, dir.file("Deck.pptx"));
  fs::create_directories(dir.file("every"));
  fs::create_directories(dir.file("ranges"));
  RecordingHost a, b;
  // Interval 2 and the ranges 1-2, 3-4 and 5 ask for the same three pieces of the same 5 slides,
  // by two routes.
  CutFileByInterval(dir.file("Deck.pptx"), 2, dir.file("every") + "/", a);
  CutFile(dir.file("Deck.pptx"), CutRequest::InRanges(ParseSlideRanges("1-2,3-4,5")), dir.file("ranges") + "/", b);
  EXPECT_TRUE(a.messages.empty() && b.messages.empty()) << a.allMessages() << b.allMessages();
  ASSERT_EQ(sortedNamesIn(dir.file("every")), sortedNamesIn(dir.file("ranges")));
  for (const auto& name : sortedNamesIn(dir.file("every"))) {
    const std::vector<ZipEntry> entries = zipEntries(dir.file("every/" + name));
    // More than ten entries shows each piece is a full package, so the entry comparison below
    // covers real content.
    EXPECT_GT(entries.size(), 10u);
    EXPECT_TRUE(entries == zipEntries(dir.file("ranges/" + name))) << name;
  }
}

TEST(PlannedCuts, sectionsCutOnePieceEachAndADeckWithoutSectionsIsOnePiece) {
  TempDir dir;
  fs::create_directory(dir.file("out"));
  TestDeck deck = plainDeck(5);
  // Ids 256 to 260 are slides 1 to 5, so "Intro" gets slides 1 and 2 and "Rest" gets slides 3 to
  // 5.
  deck.presentationExtra = sectionListXml({{"Intro", {256, 257}}, {"Empty", {}}, {"Rest", {258, 259, 260}}});
  writeDeck(deck, dir.file("Sec.pptx"));
  RecordingHost host;
  const CutPlan plan = CutFile(dir.file("Sec.pptx"), CutRequest::BySections(), dir.file("out") + "/", host);
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  EXPECT_EQ(labelsOf(plan), (std::vector<std::string>{"Intro", "Rest"}));
  EXPECT_EQ(plan.leftOut, (std::vector<std::string>{"Empty"}));
  EXPECT_EQ(sortedNamesIn(dir.file("out")), (std::vector<std::string>{"Sec-0001.pptx", "Sec-0002.pptx"}));
  // Piece 2 keeps only its own section, "Rest", in its presentation.xml; "Intro" is dropped from
  // it.
  EXPECT_EQ(summarize(pieceFile(dir, "Sec", 2)).slides, 3);
  const std::string pres = opc::Package::open(pieceFile(dir, "Sec", 2))->readXml("/ppt/presentation.xml");
  EXPECT_NE(pres.find("name=\"Rest\""), std::string::npos);
  EXPECT_EQ(pres.find("name=\"Intro\""), std::string::npos);
  for (int n : {1, 2}) {
    for (const auto& p : checkPackage(pieceFile(dir, "Sec", n))) ADD_FAILURE() << p;
  }

  writeDeck(plainDeck(3), dir.file("Plain.pptx"));
  // A deck with no sections still plans one whole piece, named like any first piece.
  const CutPlan whole = PlanFileCut(dir.file("Plain.pptx"), CutRequest::BySections(), dir.file("out") + "/");
  EXPECT_TRUE(whole.deckHasNoSections);
  ASSERT_EQ(whole.pieces.size(), 1u);
  EXPECT_EQ(whole.pieces[0].path, pieceFile(dir, "Plain", 1));
  EXPECT_EQ(whole.pieces[0].slides.size(), 3u);
}

TEST(PlannedCuts, failuresAreReportedAtTheCuttersOwnSteps) {
  TempDir dir;
  // The deck's bytes are sound; only its name lacks an extension.
  writeDeck(plainDeck(3), dir.file("NoExtension"));
  RecordingHost host;
  CutFile(dir.file("NoExtension"), CutRequest::InRanges(ParseSlideRanges("1,2-3")), dir.path() + "/", host);
  // A name without an extension cannot give any piece a name: reported
  // once, and the deck's cut ends there.
  EXPECT_EQ(host.steps(), (std::vector<int>{214}));
  EXPECT_TRUE(host.saved.empty());

  RecordingHost missing;
  // For a missing source the host is asked to wait once, and the cut returns with no pieces and no
  // message.
  const CutPlan none = CutFile(dir.file("Gone.pptx"), CutRequest::BySections(), dir.path() + "/", missing);
  EXPECT_TRUE(none.pieces.empty());
  EXPECT_EQ(missing.waits, 1);
  // The dry run takes no host to wait on or report to, so a missing source, or a zip without
  // presentation parts, throws Failure instead.
  EXPECT_THROW(PlanFileCut(dir.file("Gone.pptx"), CutRequest::BySections(), dir.path() + "/"), Failure);
  writeRawZip(dir.file("Broken.pptx"), {{"hello.txt", "not a presentation"}});
  EXPECT_THROW(PlanFileCut(dir.file("Broken.pptx"), CutRequest::Every(2), dir.path() + "/"), Failure);
}

}  // namespace
