// The cutter's piece arithmetic, naming, waiting and failure handling.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "application.h"
#include "cutter.h"
#include "deck_builder.h"
#include "opc_package.h"
#include "package_checks.h"
#include "piece_writer.h"
#include "recording_host.h"

namespace fs = std::filesystem;
using namespace orvanta;
using namespace orvanta::testing;

namespace {

// One interval cut case: the number of slides in the deck, the interval asked for, and the size
// each piece should have, in order.
struct Arithmetic {
  int slides;
  int interval;
  std::vector<int> pieceSizes;
};

// Lets gtest describe a failing case in words instead of the struct's raw bytes.
void PrintTo(const Arithmetic& a, std::ostream* os) {
  *os << a.slides << " slides every " << a.interval << " give pieces of";
  for (int size : a.pieceSizes) *os << " " << size;
}

// "slides7Every3", "slides5EveryMinus4": the case in the test's own name.
std::string arithmeticName(const ::testing::TestParamInfo<Arithmetic>& info) {
  // gtest parameter names allow only letters, digits and underscores, so a negative interval is
  // spelled with "Minus": {5, -4} gives "slides5EveryMinus4".
  const Arithmetic& a = info.param;
  return "slides" + std::to_string(a.slides) + "Every" + (a.interval < 0 ? "Minus" : "") +
         std::to_string(a.interval < 0 ? -a.interval : a.interval);
}

class PieceArithmetic : public ::testing::TestWithParam<Arithmetic> {};

TEST_P(PieceArithmetic, slidesFallIntoConsecutivePieces) {
  const Arithmetic& c = GetParam();
  TempDir dir;
  const std::string src = dir.file("Deck.pptx");
  writeDeck(plainDeck(c.slides), src);
  fs::create_directory(dir.file("out"));
  RecordingHost host;
  CutFileByInterval(src, c.interval, dir.file("out") + "/", host);
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();

  std::vector<std::string> expectedNames;
  for (size_t i = 0; i < c.pieceSizes.size(); ++i) {
    char name[32];
    // Expected names run from Deck-0001.pptx, one per expected piece. %04zu matches the size_t
    // value i + 1.
    std::snprintf(name, sizeof name, "Deck-%04zu.pptx", i + 1);
    expectedNames.push_back(name);
  }
  ASSERT_EQ(sortedNamesIn(dir.file("out")), expectedNames);
  // The host hears of each piece in order, with the slides it holds.
  std::vector<std::string> expectedPaths;
  std::vector<std::vector<std::int32_t>> expectedSlides;
  // next walks 1..slides across the pieces, so {3, 3, 1} expects {1,2,3}, {4,5,6} and {7}.
  std::int32_t next = 1;
  for (size_t i = 0; i < c.pieceSizes.size(); ++i) {
    expectedPaths.push_back(dir.file("out/" + expectedNames[i]));
    expectedSlides.emplace_back();
    for (int s = 0; s < c.pieceSizes[i]; ++s) expectedSlides.back().push_back(next++);
  }
  EXPECT_EQ(host.saved, expectedPaths);
  EXPECT_EQ(host.savedSlides, expectedSlides);
  // first is the source number of each piece's first slide, so slide s + 1 of a piece must match
  // source slide first + s.
  int first = 1;
  for (size_t i = 0; i < c.pieceSizes.size(); ++i) {
    const std::string piece = dir.file("out/" + expectedNames[i]);
    EXPECT_EQ(summarize(piece).slides, c.pieceSizes[i]) << expectedNames[i];
    for (int s = 0; s < c.pieceSizes[i]; ++s) {
      EXPECT_TRUE(compareSlide(src, first + s, piece, s + 1).empty()) << expectedNames[i] << " slide " << s + 1;
    }
    first += c.pieceSizes[i];
  }
  // Source untouched; progress reported once per slide.
  EXPECT_EQ(static_cast<int>(host.progress.size()), c.slides);
  EXPECT_EQ(host.frontCalls, 1);
}

// Intervals of 0, negative intervals and intervals longer than the deck each give one piece of all
// slides, and an empty deck gives no piece.
INSTANTIATE_TEST_SUITE_P(Decks, PieceArithmetic,
                         ::testing::Values(Arithmetic{7, 3, {3, 3, 1}}, Arithmetic{6, 3, {3, 3}},
                                           Arithmetic{4, 1, {1, 1, 1, 1}}, Arithmetic{5, 5, {5}},
                                           Arithmetic{5, 50, {5}}, Arithmetic{5, 0, {5}}, Arithmetic{5, -4, {5}},
                                           Arithmetic{1, 3, {1}}, Arithmetic{0, 3, {}}),
                         arithmeticName);

// Both sources have the stem "Deck". The second cut numbers from 1 again and overwrites
// Deck-0001.pptx; Deck-0002.pptx remains from the first cut, since the second makes only one
// piece.
TEST(Cutter, twoFilesBothStartAtOneAndTheSecondReplacesTheFirstsPieces) {
  TempDir dir;
  fs::create_directories(dir.file("a"));
  fs::create_directories(dir.file("b"));
  fs::create_directories(dir.file("out"));
  writeDeck(plainDeck(4), dir.file("a/Deck.pptx"));
  writeDeck(plainDeck(2), dir.file("b/Deck.pptx"));
  RecordingHost host;
  CutFileByInterval(dir.file("a/Deck.pptx"), 2, dir.file("out") + "/", host);
  CutFileByInterval(dir.file("b/Deck.pptx"), 2, dir.file("out") + "/", host);
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  EXPECT_EQ(sortedNamesIn(dir.file("out")), (std::vector<std::string>{"Deck-0001.pptx", "Deck-0002.pptx"}));
  EXPECT_EQ(summarize(dir.file("out/Deck-0001.pptx")).slides, 2);
  EXPECT_TRUE(compareSlide(dir.file("b/Deck.pptx"), 1, dir.file("out/Deck-0001.pptx"), 1).empty());
}

TEST(Cutter, aHostThatAsksOnlyForPathsHearsOfEveryPieceInOrder) {
  // Overrides only these three members, so every other host call goes to CutterHost's own version,
  // yet pieceSaved still hears each piece's path.
  class PathHost : public CutterHost {
   public:
    void showErrorMessage(const std::string&, const std::string& text) override { messages.push_back(text); }
    bool waitForSource(const std::string&) override { return false; }
    void pieceSaved(const std::string& path) override { saved.push_back(path); }
    std::vector<std::string> messages, saved;
  };
  TempDir dir;
  writeDeck(plainDeck(5), dir.file("Deck.pptx"));
  fs::create_directories(dir.file("out"));
  PathHost host;
  CutFileByInterval(dir.file("Deck.pptx"), 2, dir.file("out") + "/", host);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(host.saved, (std::vector<std::string>{dir.file("out/Deck-0001.pptx"), dir.file("out/Deck-0002.pptx"),
                                                  dir.file("out/Deck-0003.pptx")}));
}

TEST(Cutter, doubledSeparatorsInTheOutputFolderAreCollapsed) {
  TempDir dir;
  writeDeck(plainDeck(1), dir.file("Deck.pptx"));
  fs::create_directories(dir.file("out"));
  RecordingHost host;
  // An output folder ending in two slashes still gives piece paths with a single separator.
  CutFileByInterval(dir.file("Deck.pptx"), 3, dir.file("out") + "//", host);
  ASSERT_EQ(host.saved.size(), 1u);
  EXPECT_EQ(host.saved[0], dir.file("out/Deck-0001.pptx"));
}

TEST(Cutter, waitsForAMissingSourceUntilItExists) {
  TempDir dir;
  const std::string src = dir.file("Late.pptx");
  fs::create_directories(dir.file("out"));
  RecordingHost host;
  // The host writes the source on its third wait and answers true each time, so the cutter looks
  // for the file again after each wait and stops asking once it exists.
  host.onWait = [&](const std::string& path) {
    EXPECT_EQ(path, src);
    if (host.waits == 3) writeDeck(plainDeck(2), src);
    return true;
  };
  CutFileByInterval(src, 5, dir.file("out") + "/", host);
  EXPECT_EQ(host.waits, 3);
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  EXPECT_EQ(sortedNamesIn(dir.file("out")), std::vector<std::string>{"Late-0001.pptx"});
}

TEST(Cutter, aHostThatWillNotWaitEndsTheCallWithoutCutting) {
  TempDir dir;
  RecordingHost host;
  // One wait, no message and nothing written: a host that declines to wait ends the cut quietly.
  CutFileByInterval(dir.file("missing.pptx"), 5, dir.path() + "/", host);
  EXPECT_EQ(host.waits, 1);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(host.frontCalls, 1);
  EXPECT_TRUE(sortedNamesIn(dir.path()).empty());
}

TEST(Cutter, aSourceThatCannotBeOpenedIsReportedOnceAtStep116) {
  TempDir dir;
  const std::string src = dir.file("Notes.pptx");
  // A text file with a .pptx name, so the failure comes from opening the file, not from its name.
  std::ofstream(src) << "just some text, not a presentation";
  RecordingHost host;
  CutFileByInterval(src, 2, dir.path() + "/", host);
  ASSERT_EQ(host.steps(), std::vector<int>{116});
  EXPECT_EQ(host.titles[0], "Application Error");
  // The message starts with the source's file name and the reason, and carries the step; the
  // source remains the only file in the folder.
  EXPECT_EQ(host.messages[0].rfind("Notes.pptx: This file is not a presentation", 0), 0u) << host.messages[0];
  EXPECT_NE(host.messages[0].find("\r\nin Orvanta11/7/2013.Powerpoint.CutFileByInterval at line 116\r\r"),
            std::string::npos);
  EXPECT_EQ(sortedNamesIn(dir.path()), std::vector<std::string>{"Notes.pptx"});
  EXPECT_EQ(host.frontCalls, 1);
}

TEST(Cutter, aSourceNameWithoutExtensionIsReportedOnceAtStep214AndNothingIsOverwritten) {
  TempDir dir;
  const std::string src = dir.file("Deck");  // no "." in the name: no output name can be made
  writeDeck(plainDeck(5), src);
  fs::create_directories(dir.file("out"));
  // A file of the user's in the output folder must survive a cut that fails before any piece is
  // named.
  std::ofstream(dir.file("out/keep.txt")) << "mine";
  RecordingHost host;
  CutFileByInterval(src, 2, dir.file("out") + "/", host);
  ASSERT_EQ(host.steps(), std::vector<int>{214});
  EXPECT_EQ(host.messages[0].rfind("Deck: Invalid procedure call or argument: the file name has no extension", 0), 0u)
      << host.messages[0];
  EXPECT_EQ(sortedNamesIn(dir.file("out")), std::vector<std::string>{"keep.txt"});
  EXPECT_EQ(readFile(dir.file("out/keep.txt")), "mine");
  EXPECT_EQ(host.frontCalls, 1);
}

TEST(Cutter, aPieceThatCannotBeSavedIsReportedAtStep216AndNumberingGoesOn) {
  TempDir dir;
  writeDeck(plainDeck(3), dir.file("Deck.pptx"));
  // A folder and a named pipe occupy the names of pieces 1 and 2, so those two saves fail while
  // piece 3 goes through.
  fs::create_directories(dir.file("out/Deck-0001.pptx"));
  ASSERT_EQ(mkfifo(dir.file("out/Deck-0002.pptx").c_str(), 0644), 0);
  RecordingHost host;
  CutFileByInterval(dir.file("Deck.pptx"), 1, dir.file("out") + "/", host);
  ASSERT_EQ(host.steps(), (std::vector<int>{216, 216}));
  EXPECT_EQ(host.messages[0].rfind("Deck.pptx: The file " + dir.file("out/Deck-0001.pptx") +
                                       " cannot be written: a folder of that name is in the way",
                                   0),
            0u)
      << host.messages[0];
  // The same step failing again is counted at the end, naming the other file.
  EXPECT_NE(host.messages[1].find("(this step failed 1 more time, also: The file " + dir.file("out/Deck-0002.pptx") +
                                  " cannot be written: a named pipe of that name is in the way)"),
            std::string::npos)
      << host.messages[1];
  // Only piece 3 is saved, still numbered 3 and holding slide 3: a failed piece keeps its number.
  EXPECT_EQ(host.saved, std::vector<std::string>{dir.file("out/Deck-0003.pptx")});
  EXPECT_EQ(host.savedSlides, (std::vector<std::vector<std::int32_t>>{{3}}));
  // What was in the way is left as it was.
  EXPECT_TRUE(fs::is_directory(dir.file("out/Deck-0001.pptx")));
  EXPECT_TRUE(fs::is_fifo(dir.file("out/Deck-0002.pptx")));
  EXPECT_EQ(sortedNamesIn(dir.file("out")),
            (std::vector<std::string>{"Deck-0001.pptx", "Deck-0002.pptx", "Deck-0003.pptx"}));
}

TEST(Cutter, anExistingPieceIsReplacedOnlyByACompleteNewOne) {
  TempDir dir;
  writeDeck(plainDeck(2), dir.file("Deck.pptx"));
  fs::create_directories(dir.file("out"));
  std::ofstream(dir.file("out/Deck-0001.pptx")) << "older file";
  RecordingHost host;
  CutFileByInterval(dir.file("Deck.pptx"), 5, dir.file("out") + "/", host);
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  // The new piece replaced the older file whole and left nothing beside it.
  EXPECT_TRUE(checkPackage(dir.file("out/Deck-0001.pptx")).empty());
  EXPECT_EQ(sortedNamesIn(dir.file("out")), std::vector<std::string>{"Deck-0001.pptx"});

  // A save that fails half-way (a picture part of the source has vanished
  // from the zip since it was opened) leaves the older file as it was.
  TestDeck deck = plainDeck(1);
  deck.slides[0].extraShapes =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"9\" name=\"P\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
      "<a:blip r:embed=\"rIdImg\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr/></p:pic>";
  deck.slides[0].extraRels =
      "<Relationship Id=\"rIdImg\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
      "Target=\"../media/image1.png\"/>";
  deck.extraEntries["ppt/media/image1.png"] = smallPng();
  writeDeck(deck, dir.file("Pic.pptx"));
  std::ofstream(dir.file("out/Pic-0001.pptx")) << "older piece";
  // The save goes straight through the engine, so the source can be damaged between the paste and
  // the save.
  engine::Application app;
  engine::Presentation& p = app.open(dir.file("Pic.pptx"));
  p.slide(1).copy();
  engine::Presentation& piece = app.add();
  piece.paste();
  // Cutting the source to half its size makes the save fail partway when it reads the picture from
  // the source again.
  fs::resize_file(dir.file("Pic.pptx"), fs::file_size(dir.file("Pic.pptx")) / 2);
  EXPECT_THROW(piece.saveAs(dir.file("out/Pic-0001.pptx")), Failure);
  EXPECT_EQ(readFile(dir.file("out/Pic-0001.pptx")), "older piece");
  int files = 0;
  // Only Pic-0001.pptx and Deck-0001.pptx are regular files; a temporary file left behind would
  // make three.
  for (const auto& e : fs::directory_iterator(dir.file("out"))) files += e.is_regular_file();
  EXPECT_EQ(files, 2) << "no temporary file is left behind";
}

// Parts written anew carry the source's latest date, not the moment of
// the cut: cutting the same deck again, later or elsewhere, gives the same
// bytes.
TEST(Cutter, piecesOfTheSameSourceAreTheSameBytesWhenEverTheyAreCut) {
  TempDir dir;
  const std::string src = dir.file("Deck.pptx");
  writeDeck(plainDeck(3), src);
  const time_t sourceTime = 1577880000;  // 2020-01-01 12:00 UTC
  {
    // Every entry of the source gets one date, so the dates written into the pieces have a fixed
    // value to match.
    int err = 0;
    zip_t* z = zip_open(src.c_str(), 0, &err);
    ASSERT_NE(z, nullptr);
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
      ASSERT_EQ(zip_file_set_mtime(z, static_cast<zip_uint64_t>(i), sourceTime, 0), 0);
    ASSERT_EQ(zip_close(z), 0);
  }
  fs::create_directories(dir.file("a"));
  fs::create_directories(dir.file("b"));
  RecordingHost first, second;
  // The same source is cut twice, at different moments and into different folders.
  CutFileByInterval(src, 2, dir.file("a") + "/", first);
  CutFileByInterval(src, 2, dir.file("b") + "/", second);
  EXPECT_TRUE(first.messages.empty() && second.messages.empty()) << first.allMessages() << second.allMessages();
  ASSERT_EQ(sortedNamesIn(dir.file("a")), (std::vector<std::string>{"Deck-0001.pptx", "Deck-0002.pptx"}));
  for (const std::string& name : sortedNamesIn(dir.file("a"))) {
    SCOPED_TRACE(name);
    EXPECT_EQ(readFile(dir.file("a/" + name)), readFile(dir.file("b/" + name)));
    int err = 0;
    zip_t* z = zip_open(dir.file("a/" + name).c_str(), ZIP_RDONLY, &err);
    ASSERT_NE(z, nullptr);
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
      zip_stat_t st;
      ASSERT_EQ(zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st), 0);
      // Zip dates count in steps of two seconds.
      EXPECT_LE(std::abs(static_cast<long>(st.mtime - sourceTime)), 2L) << st.name;
    }
    zip_discard(z);
  }
}

// What a piece holds exactly as the source holds it keeps the source's
// stored bytes: a picture, and a slide's relationships that come out the
// same under the slide's new name (here as PowerPoint writes them, but
// stored, as some writers store them), are taken over rather than deflated
// again. What changed (the notes now name slide 1) is written anew.
TEST(Cutter, partsAPieceKeepsUnchangedKeepTheSourcesStoredBytes) {
  TempDir dir;
  const std::string src = dir.file("Deck.pptx");
  TestDeck deck = plainDeck(2);
  deck.slides[1].notes = true;
  deck.slides[1].extraShapes =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"9\" name=\"P\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
      "<a:blip r:embed=\"rIdImg\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr/></p:pic>";
  deck.slides[1].extraRels =
      "<Relationship Id=\"rIdImg\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
      "Target=\"../media/image7.png\"/>";
  deck.extraEntries["ppt/media/image7.png"] = smallPng();
  writeDeck(deck, src);
  std::string slideRels = opc::Package::open(src)->readXml("/ppt/slides/_rels/slide2.xml.rels");
  // Turns the first line break of the slide's relationships into CRLF, so the piece's copy of that
  // part must match these exact bytes.
  slideRels.replace(slideRels.find('\n'), 1, "\r\n");
  {
    int err = 0;
    zip_t* z = zip_open(src.c_str(), 0, &err);
    ASSERT_NE(z, nullptr);
    // With freep 0, libzip does not take ownership of the buffer, so slideRels must outlive
    // zip_close below, which it does.
    zip_source_t* bytes = zip_source_buffer(z, slideRels.data(), slideRels.size(), 0);
    ASSERT_EQ(zip_file_replace(z, static_cast<zip_uint64_t>(zip_name_locate(z, "ppt/slides/_rels/slide2.xml.rels", 0)),
                               bytes, 0),
              0);
    // Both entries are stored uncompressed, and the piece must keep them stored.
    for (const char* name : {"ppt/slides/_rels/slide2.xml.rels", "ppt/media/image7.png"}) {
      const zip_int64_t index = zip_name_locate(z, name, 0);
      ASSERT_GE(index, 0) << name;
      ASSERT_EQ(zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
  }
  fs::create_directories(dir.file("out"));
  RecordingHost host;
  // At interval 1, piece 2 holds only slide 2, which becomes slide1 there.
  CutFileByInterval(src, 1, dir.file("out") + "/", host);
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  const auto source = opc::Package::open(src);
  const auto piece = opc::Package::open(dir.file("out/Deck-0002.pptx"));
  EXPECT_TRUE(checkPackage(dir.file("out/Deck-0002.pptx")).empty());
  // Each pair names a part in the piece and the source part whose stored bytes it must keep.
  const std::pair<const char*, const char*> kept[] = {
      {"/ppt/slides/_rels/slide1.xml.rels", "/ppt/slides/_rels/slide2.xml.rels"},
      {"/ppt/media/image7.png", "/ppt/media/image7.png"}};
  for (const auto& [inPiece, inSource] : kept) {
    SCOPED_TRACE(inPiece);
    const opc::PartInfo* p = piece->find(inPiece);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->compMethod, ZIP_CM_STORE);
    EXPECT_EQ(piece->read(*p, 1 << 20), source->read(source->require(inSource), 1 << 20));
  }
  const opc::PartInfo* notesRels = piece->find("/ppt/notesSlides/_rels/notesSlide2.xml.rels");
  ASSERT_NE(notesRels, nullptr);
  // The notes relationships changed to point at slide1, so that part is written anew and deflated.
  EXPECT_EQ(notesRels->compMethod, ZIP_CM_DEFLATE);
  EXPECT_NE(piece->read(*notesRels, 1 << 20).find("../slides/slide1.xml"), std::string::npos);
}

// A writer thread reads the source through a handle of its own, opened
// when it writes its first piece, on the very file the deck opened: a file
// put in the source's place since is never copied into the piece, and the
// piece is written from the source as a serial save writes it.
TEST(PieceWriter, aSourceReplacedSinceItWasOpenedIsNotCopiedIntoThePiece) {
  TempDir dir;
  const std::string src = dir.file("Deck.pptx");
  writeDeck(plainDeck(2), src);
  fs::copy_file(src, dir.file("Other.pptx"));
  {
    int err = 0;
    zip_t* z = zip_open(dir.file("Other.pptx").c_str(), 0, &err);
    ASSERT_NE(z, nullptr);
    const zip_int64_t theme = zip_name_locate(z, "ppt/theme/theme1.xml", 0);
    ASSERT_GE(theme, 0);
    // static, so the buffer outlives zip_close; with freep 0, zip_source_buffer does not take
    // ownership of the bytes.
    static const std::string changed = opc::Package::open(src)->readXml("/ppt/theme/theme1.xml") + "\n";
    zip_source_t* bytes = zip_source_buffer(z, changed.data(), changed.size(), 0);
    ASSERT_EQ(zip_file_replace(z, static_cast<zip_uint64_t>(theme), bytes, 0), 0);
    ASSERT_EQ(zip_close(z), 0);
  }
  // The theme as the opened file holds it, before another file is renamed over it.
  const std::string sourceTheme = opc::Package::open(src)->readXml("/ppt/theme/theme1.xml");
  engine::Application app;
  engine::Presentation& source = app.open(src);
  // After the open, the path names a different file whose theme ends in an extra line break.
  fs::rename(dir.file("Other.pptx"), src);
  source.slide(1).copy();
  engine::Presentation& piece = app.add();
  piece.paste();
  engine::PieceWriter writer;
  // saveAsIn queues the piece on the writer: it is pending until settle writes it.
  piece.saveAsIn(writer, dir.file("Piece.pptx"));
  EXPECT_EQ(writer.pending(), 1u);
  EXPECT_NO_THROW(writer.settle());
  EXPECT_EQ(writer.pending(), 0u);
  EXPECT_EQ(opc::Package::open(dir.file("Piece.pptx"))->readXml("/ppt/theme/theme1.xml"), sourceTheme)
      << "the theme of the file that was opened, not of the one renamed over it";
  EXPECT_EQ(sortedNamesIn(dir.path()), (std::vector<std::string>{"Deck.pptx", "Piece.pptx"}))
      << "no temporary file is left behind";
}

// The writer holds the pieces it has not settled in memory: it counts as
// full at its number of pieces, or sooner when they hold many bytes or
// have much to copy.
TEST(PieceWriter, isFullAtItsPiecesOrItsBytes) {
  TempDir dir;
  writeDeck(plainDeck(2), dir.file("Deck.pptx"));
  engine::Application app;
  engine::Presentation& source = app.open(dir.file("Deck.pptx"));
  auto savePiece = [&](engine::PieceWriter& writer, const std::string& name) {
    source.slide(1).copy();
    engine::Presentation& piece = app.add();
    piece.paste();
    piece.saveAsIn(writer, dir.file(name));
    piece.close();
  };
  // A bound of two pieces.
  engine::PieceWriter byCount(2);
  savePiece(byCount, "A.pptx");
  EXPECT_FALSE(byCount.full());
  savePiece(byCount, "B.pptx");
  EXPECT_TRUE(byCount.full());
  // A third save while two are pending is refused with a Failure.
  EXPECT_THROW(savePiece(byCount, "C.pptx"), Failure);
  // After a settle the writer has room again.
  byCount.settle();
  EXPECT_FALSE(byCount.full());
  byCount.settle();

  // The second argument bounds the bytes the pending pieces hold.
  engine::PieceWriter byBytes(4, 1000);
  savePiece(byBytes, "D.pptx");
  EXPECT_TRUE(byBytes.full()) << "a piece's rewritten parts alone are more than 1000 bytes";
  byBytes.settle();
  EXPECT_FALSE(byBytes.full());

  // Many pieces queued for a few threads, but never more to copy than the
  // bound: a stop waits for no more than that.
  engine::PieceWriter byCopies(16, engine::PieceWriter::kMaxPendingBytes, 2, 1000);
  savePiece(byCopies, "E.pptx");
  EXPECT_TRUE(byCopies.full()) << "a piece's layout, master and theme alone are more than 1000 bytes";
  byCopies.settle();
  engine::PieceWriter queued(16, engine::PieceWriter::kMaxPendingBytes, 2);
  for (const char* name : {"F.pptx", "G.pptx", "H.pptx"}) savePiece(queued, name);
  EXPECT_FALSE(queued.full()) << "three pieces on two threads";
  // One settle for each of the three pieces.
  for (int i = 0; i < 3; ++i) queued.settle();
  // C.pptx is missing because its save was refused.
  EXPECT_EQ(sortedNamesIn(dir.path()), (std::vector<std::string>{"A.pptx", "B.pptx", "D.pptx", "Deck.pptx", "E.pptx",
                                                                 "F.pptx", "G.pptx", "H.pptx"}));
}

class HostNotices : public ::testing::TestWithParam<bool> {
 protected:
  // Each case runs with pieces written in the background (true) or not (false), set for the
  // fixture's lifetime.
  ScopedPieceWriting writing{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(PieceWriting, HostNotices, ::testing::Bool(), PieceWritingName);

TEST_P(HostNotices, aHostFailingToTakeNoticeOfProgressIsReportedAndTheCutGoesOn) {
  class FailingHost : public RecordingHost {
   public:
    // Records progress like its base class, then throws once, at the second slide.
    void slideTaken(int taken, int count) override {
      RecordingHost::slideTaken(taken, count);
      if (taken == 2) throw std::runtime_error("The progress display is gone");
    }
    // Records the piece, then throws for every piece.
    void plannedPieceSaved(const PlannedPiece& piece) override {
      RecordingHost::plannedPieceSaved(piece);
      throw Failure("The list of pieces is full");
    }
  };
  TempDir dir;
  writeDeck(plainDeck(5), dir.file("Deck.pptx"));
  fs::create_directories(dir.file("out"));
  FailingHost host;
  CutFileByInterval(dir.file("Deck.pptx"), 2, dir.file("out") + "/", host);
  // Each piece's notice fails at the save's step, the second slide's
  // progress at the pass's last step; nothing escapes the call. The save's
  // failure repeats for the next two pieces and is counted once at the end.
  // A piece written on another thread is noticed once written, after the
  // next slide.
  const bool background = GetParam();
  // With background writing, a piece is noticed after the next slide, so the progress failure at
  // slide 2 comes before the first save's failure.
  EXPECT_EQ(host.steps(), background ? (std::vector<int>{224, 216, 216}) : (std::vector<int>{216, 224, 216}));
  ASSERT_EQ(host.messages.size(), 3u);
  const std::string& saved = host.messages[background ? 1 : 0];
  const std::string& progress = host.messages[background ? 0 : 1];
  EXPECT_EQ(
      saved.rfind("Deck.pptx: The list of pieces is full\r\nin Orvanta11/7/2013.Powerpoint.CutFileByInterval ", 0), 0u)
      << saved;
  EXPECT_EQ(progress.rfind("Deck.pptx: The progress display is gone\r\n", 0), 0u) << progress;
  // Three pieces all fail at the save's notice: one is reported in full and the other two are
  // counted at the end.
  EXPECT_NE(host.messages[2].find("2 more times"), std::string::npos) << host.messages[2];
  EXPECT_EQ(sortedNamesIn(dir.file("out")),
            (std::vector<std::string>{"Deck-0001.pptx", "Deck-0002.pptx", "Deck-0003.pptx"}));
  // All 5 slides are reported despite the throw at slide 2.
  EXPECT_EQ(host.progress.size(), 5u);
  EXPECT_EQ(host.frontCalls, 1);
}

TEST(Cutter, theBusyPointerIsSetAndTheWindowBroughtToFront) {
  TempDir dir;
  writeDeck(plainDeck(1), dir.file("Deck.pptx"));
  RecordingHost host;
  CutFileByInterval(dir.file("Deck.pptx"), 1, dir.path() + "/", host);
  EXPECT_GE(host.busyCalls, 1);
  EXPECT_EQ(host.frontCalls, 1);
}

}  // namespace

namespace {

// A deck whose entries all carry one date, so that its pieces are the same
// bytes whenever they are written.
void writeDatedDeck(int slides, const std::string& path) {
  writeDeck(plainDeck(slides), path);
  // Every entry is stamped with the same date, in place.
  int err = 0;
  zip_t* z = zip_open(path.c_str(), 0, &err);
  ASSERT_NE(z, nullptr);
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    ASSERT_EQ(zip_file_set_mtime(z, static_cast<zip_uint64_t>(i), 1577880000, 0), 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

// Stops its cut when asked for the (stopAfter + 1)th time.
class StoppingHost : public RecordingHost {
 public:
  explicit StoppingHost(int stopAfter) : stopAfter_(stopAfter) {}
  // asked_ counts the calls; with stopAfter 3, the first three calls answer no and the fourth asks
  // to stop.
  bool stopRequested() override { return ++asked_ > stopAfter_; }

 private:
  int stopAfter_;
  int asked_ = 0;
};

// A stop belongs to one cut: a cut stopped half-way keeps its finished pieces
// and leaves no temporary file, the next cut in the same process is whole,
// and two cuts on two threads at once give the very pieces they give one by
// one.
TEST(Cutter, aStopEndsOnlyItsOwnCutAndCutsOnSeveralThreadsAreWhole) {
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "pieces written in the background" : "pieces written in the foreground");
    const ScopedPieceWriting writing(background);
    TempDir dir;
    writeDatedDeck(7, dir.file("A.pptx"));
    writeDatedDeck(5, dir.file("B.pptx"));
    for (const char* folder : {"one-by-one", "stopped", "after", "at-once"}) fs::create_directories(dir.file(folder));
    RecordingHost alone;
    CutFileByInterval(dir.file("A.pptx"), 2, dir.file("one-by-one") + "/", alone);
    CutFileByInterval(dir.file("B.pptx"), 1, dir.file("one-by-one") + "/", alone);
    ASSERT_TRUE(alone.messages.empty()) << alone.allMessages();

    StoppingHost stopped(3);  // slides 1 to 3 are taken, then the cut ends
    CutFileByInterval(dir.file("A.pptx"), 2, dir.file("stopped") + "/", stopped);
    // Only the first two-slide piece was finished; the stop came while the second piece was being
    // filled, and it was not saved.
    EXPECT_EQ(sortedNamesIn(dir.file("stopped")), std::vector<std::string>{"A-0001.pptx"});

    RecordingHost after;
    CutFileByInterval(dir.file("A.pptx"), 2, dir.file("after") + "/", after);
    EXPECT_TRUE(after.messages.empty()) << after.allMessages();
    // 7 slides at 2 give 4 pieces, so the earlier stop does not carry over to this cut.
    EXPECT_EQ(after.saved.size(), 4u);

    RecordingHost first, second;
    // Both threads write into one folder; their stems, A and B, keep the names apart.
    std::thread a([&] { CutFileByInterval(dir.file("A.pptx"), 2, dir.file("at-once") + "/", first); });
    std::thread b([&] { CutFileByInterval(dir.file("B.pptx"), 1, dir.file("at-once") + "/", second); });
    a.join();
    b.join();
    EXPECT_TRUE(first.messages.empty() && second.messages.empty()) << first.allMessages() << second.allMessages();
    const std::vector<std::string> pieces = sortedNamesIn(dir.file("one-by-one"));
    // 4 pieces of A and 5 of B.
    ASSERT_EQ(pieces.size(), 9u);
    EXPECT_EQ(sortedNamesIn(dir.file("at-once")), pieces);
    for (const std::string& name : pieces) {
      EXPECT_EQ(readFile(dir.file("at-once/" + name)), readFile(dir.file("one-by-one/" + name))) << name;
      // Only A was cut into the "after" folder.
      if (name[0] == 'A') {
        EXPECT_EQ(readFile(dir.file("after/" + name)), readFile(dir.file("one-by-one/" + name)));
      }
    }
  }
}

}  // namespace
