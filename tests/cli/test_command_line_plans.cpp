// orvanta-split cutting by slide ranges and by sections, and its dry run:
// the built program run as a separate process, its pieces compared slide by
// slide with the source.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "deck_builder.h"
#include "package_checks.h"
#include "program_run.h"
#include "recording_host.h"

namespace fs = std::filesystem;
using namespace orvanta::testing;

namespace {

using Outcome = ProgramRun;

// Runs the built program at ORVANTA_SPLIT_PATH as a separate process. A failure to start it is
// recorded as a test failure, but the outcome is still returned, so the caller's own checks on
// status and output also run and report.
Outcome runSplit(const std::vector<std::string>& args) {
  Outcome run = runProgram(ORVANTA_SPLIT_PATH, args);
  if (!run.startFailure.empty()) ADD_FAILURE() << run.startFailure;
  return run;
}

// getline splits on '\n', so a text ending in a newline gives no empty last line, and an empty
// text gives no lines at all. The tests count stderr lines with this and read the JSON output one
// deck per line.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each piece holds exactly `slides` of the source, in that order.
void expectPiece(const std::string& source, const std::string& piece, const std::vector<int>& slides) {
  // The trace names the piece in every failure below. The ASSERTs return early, so slides are
  // compared only once the piece exists and holds the expected number of slides.
  SCOPED_TRACE(piece);
  ASSERT_TRUE(fs::exists(piece));
  EXPECT_TRUE(checkPackage(piece).empty());
  ASSERT_EQ(summarize(piece).slides, static_cast<int>(slides.size()));
  for (size_t i = 0; i < slides.size(); ++i) {
    // Piece slides are numbered from 1. For slides {6, 7, 8}, source slide 6 is compared with
    // piece slide 1, 7 with 2, and 8 with 3.
    EXPECT_TRUE(compareSlide(source, slides[i], piece, static_cast<int>(i) + 1).empty()) << "slide " << slides[i];
  }
}

// One entry of a deck's "pieces" array. The defaulted == compares all four fields, so whole
// vectors of pieces can be compared in one EXPECT_EQ.
struct JsonPiece {
  std::string path, label;
  int first = 0, last = 0;
  bool operator==(const JsonPiece&) const = default;
};

// Each output line must be one deck's JSON object. A line that fails to parse is reported and
// gives an empty object with no pieces. Absent fields read as empty strings or 0. The whole object
// is kept beside its pieces so tests can read "slides" and "notes".
std::vector<std::pair<QJsonObject, std::vector<JsonPiece>>> parseJson(const std::string& out) {
  std::vector<std::pair<QJsonObject, std::vector<JsonPiece>>> decks;
  for (const auto& line : linesOf(out)) {
    QJsonParseError error{};
    const QJsonObject deck = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
    std::vector<JsonPiece> pieces;
    for (const auto& p : deck.value(QStringLiteral("pieces")).toArray()) {
      const QJsonObject o = p.toObject();
      pieces.push_back({o.value(QStringLiteral("path")).toString().toStdString(),
                        o.value(QStringLiteral("label")).toString().toStdString(),
                        o.value(QStringLiteral("first_slide")).toInt(), o.value(QStringLiteral("last_slide")).toInt()});
    }
    decks.emplace_back(deck, pieces);
  }
  return decks;
}

// Builds the expected name of piece n: the stem, a dash, n padded to four digits and ".pptx". For
// example, stem "Deck" and n 3 give <out>/Deck-0003.pptx.
std::string piece(const TempDir& out, const std::string& stem, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "-%04d.pptx", n);
  return out.path() + "/" + stem + name;
}

// Sections as PowerPoint 2010 writes them: "Intro" with slides 1-2, an
// empty one, "Rest" with 3-5.
TestDeck deckWithSections() {
  TestDeck deck = plainDeck(5);
  // The lists hold slide ids, one per slide. "Empty" has none, so it is expected to be reported
  // and to give no piece.
  deck.presentationExtra = sectionListXml({{"Intro", {256, 257}}, {"Empty", {}}, {"Rest", {258, 259, 260}}});
  return deck;
}

// Six ranges are given but only five pieces are expected. Pieces are numbered in the order the
// ranges are written, not sorted. Overlapping ranges each get their own piece. "6-" runs to the
// last slide. "7-12" is clipped to 7-8. "20-" starts past slide 8, so it gives no piece and takes
// no number.
TEST(CommandLinePlans, rangesGiveOnePiecePerRangeInTheOrderGiven) {
  TempDir dir, out;
  writeDeck(plainDeck(8), dir.file("Deck.pptx"));
  const std::string deck = dir.file("Deck.pptx");
  // Out of order, overlapping, one past the end and one beyond it.
  const Outcome o = runSplit({"--ranges", "6-, 1-2,3,2-4,7-12,20-", "--json", "-o", out.path(), deck});
  // The range that holds no slide is reported on stderr but still leaves the exit status at 0.
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(sortedNamesIn(out.path()), (std::vector<std::string>{"Deck-0001.pptx", "Deck-0002.pptx", "Deck-0003.pptx",
                                                                 "Deck-0004.pptx", "Deck-0005.pptx"}));
  expectPiece(deck, piece(out, "Deck", 1), {6, 7, 8});
  expectPiece(deck, piece(out, "Deck", 2), {1, 2});
  expectPiece(deck, piece(out, "Deck", 3), {3});
  expectPiece(deck, piece(out, "Deck", 4), {2, 3, 4});
  expectPiece(deck, piece(out, "Deck", 5), {7, 8});

  const auto decks = parseJson(o.out);
  ASSERT_EQ(decks.size(), 1u);
  // "slides" is the source deck's slide count, not the count of any piece. Each label keeps the
  // range as written, so "7-12" stays even though last_slide is 8.
  EXPECT_EQ(decks[0].first.value(QStringLiteral("slides")).toInt(), 8);
  EXPECT_EQ(decks[0].second, (std::vector<JsonPiece>{{piece(out, "Deck", 1), "6-", 6, 8},
                                                     {piece(out, "Deck", 2), "1-2", 1, 2},
                                                     {piece(out, "Deck", 3), "3", 3, 3},
                                                     {piece(out, "Deck", 4), "2-4", 2, 4},
                                                     {piece(out, "Deck", 5), "7-12", 7, 8}}));
  // The range that holds no slide is said, not silently dropped.
  EXPECT_NE(o.err.find("Deck.pptx: range 20- holds no slide"), std::string::npos) << o.err;
}

TEST(CommandLinePlans, badRangesAndMixedWaysToCutExitWithTwoAndWriteNothing) {
  TempDir dir, out;
  writeDeck(plainDeck(4), dir.file("Deck.pptx"));
  // The cases are empty, blank, an empty item, zero, reversed, non-numeric, three-part, a trailing
  // comma, and a number past the range of int. Each must be refused before any deck is read.
  for (const std::string ranges : {"", " ", "1-2,,3", "0", "3-1", "a-b", "1-2-3", "1,", "99999999999"}) {
    SCOPED_TRACE("--ranges \"" + ranges + "\"");
    const Outcome o = runSplit({"--ranges", ranges, "-o", out.path(), dir.file("Deck.pptx")});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    // rfind at position 0 is a prefix test: the single error line starts with the program and
    // option name.
    EXPECT_EQ(o.err.rfind("orvanta-split: --ranges: ", 0), 0u) << o.err;
    EXPECT_EQ(linesOf(o.err).size(), 1u) << o.err;
  }
  for (const auto& mixed : std::vector<std::vector<std::string>>{
           {"--every", "2", "--ranges", "1-2"}, {"--sections", "-e", "1"}, {"--ranges", "1", "--sections"}}) {
    std::vector<std::string> args = mixed;
    args.insert(args.end(), {"-o", out.path(), dir.file("Deck.pptx")});
    const Outcome o = runSplit(args);
    EXPECT_EQ(o.status, 2) << mixed[0];
    EXPECT_NE(o.err.find("give one of them"), std::string::npos) << o.err;
  }
  // All the refused runs share one output folder, and it must stay empty.
  EXPECT_TRUE(sortedNamesIn(out.path()).empty());
}

TEST(CommandLinePlans, sectionsGiveAPieceEachAndADeckWithoutThemOnePiece) {
  TempDir dir, out;
  writeDeck(deckWithSections(), dir.file("Sections.pptx"));
  writeDeck(plainDeck(3), dir.file("Plain.pptx"));
  const Outcome o = runSplit({"--sections", "-o", out.path(), dir.file("Sections.pptx"), dir.file("Plain.pptx")});
  EXPECT_EQ(o.status, 0) << o.err;
  // Without --json or -q, stdout holds one summary line per deck in the order given, with "piece"
  // in the singular for one.
  EXPECT_EQ(o.out, dir.file("Sections.pptx") + ": 2 pieces\n" + dir.file("Plain.pptx") + ": 1 piece\n");
  // The names are sorted, so Plain comes before Sections whatever order the decks were cut in.
  EXPECT_EQ(sortedNamesIn(out.path()),
            (std::vector<std::string>{"Plain-0001.pptx", "Sections-0001.pptx", "Sections-0002.pptx"}));
  expectPiece(dir.file("Sections.pptx"), piece(out, "Sections", 1), {1, 2});
  expectPiece(dir.file("Sections.pptx"), piece(out, "Sections", 2), {3, 4, 5});
  expectPiece(dir.file("Plain.pptx"), piece(out, "Plain", 1), {1, 2, 3});
  EXPECT_NE(o.err.find("orvanta-split: Plain.pptx: no sections; one piece with every slide\n"), std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("Sections.pptx: section Empty holds no slide"), std::string::npos) << o.err;
  // A deck whose only empty section is reported still counts as having sections, so it must not
  // get the "no sections" note.
  EXPECT_EQ(o.err.find("Sections.pptx: no sections"), std::string::npos) << o.err;

  // The notes travel in the deck's JSON object too.
  TempDir again;
  // A fresh output folder is used for the JSON run.
  const Outcome json = runSplit({"--sections", "--json", "-o", again.path(), dir.file("Plain.pptx")});
  // With --json, stderr still carries the note, and only that line. The same note, without the
  // program prefix and the newline, goes into the deck's "notes" array.
  EXPECT_EQ(json.err, "orvanta-split: Plain.pptx: no sections; one piece with every slide\n");
  const auto decks = parseJson(json.out);
  ASSERT_EQ(decks.size(), 1u);
  const QJsonArray notes = decks[0].first.value(QStringLiteral("notes")).toArray();
  ASSERT_EQ(notes.size(), 1);
  EXPECT_EQ(notes[0].toString().toStdString(), "Plain.pptx: no sections; one piece with every slide");
}

TEST(CommandLinePlans, aDryRunPrintsThePiecesAndWritesNothing) {
  TempDir dir, out, cutOut;
  writeDeck(deckWithSections(), dir.file("Sections.pptx"));
  writeDeck(plainDeck(7), dir.file("Seven.pptx"));
  // The missing deck sits between two real ones. It makes the run exit with 1, while the decks
  // after it are still planned and still get their own JSON line.
  const std::vector<std::string> decks{dir.file("Sections.pptx"), dir.file("Missing.pptx"), dir.file("Seven.pptx")};
  for (const auto& way :
       std::vector<std::vector<std::string>>{{"--every", "3"}, {"--ranges", "5-,1-2"}, {"--sections"}}) {
    SCOPED_TRACE(way[0]);
    std::vector<std::string> dry = way, cut = way;
    dry.insert(dry.end(), {"--dry-run", "--json", "-o", out.path()});
    dry.insert(dry.end(), decks.begin(), decks.end());
    // The real cut is first given the same folder; it is switched to a scratch folder below, so
    // the dry run's folder stays unwritten.
    cut.insert(cut.end(), {"--json", "-o", out.path()});  // the same names, not written into
    cut.insert(cut.end(), decks.begin(), decks.end());
    const Outcome planned = runSplit(dry);
    // A deck that cannot be read gives status 1, unlike the usage errors, which give 2.
    EXPECT_EQ(planned.status, 1) << "the missing deck";
    EXPECT_TRUE(sortedNamesIn(out.path()).empty()) << "a dry run writes nothing";
    EXPECT_NE(planned.err.find("Missing.pptx: The file " + decks[1] + " does not exist"), std::string::npos)
        << planned.err;

    // The plan is the cut: the same pieces with the same slides.
    TempDir scratch;
    // The arguments end with "-o", the folder and three decks, so index size-4 is the folder after
    // "-o".
    cut[cut.size() - 4] = scratch.path();
    const Outcome done = runSplit(cut);
    const auto plannedDecks = parseJson(planned.out), cutDecks = parseJson(done.out);
    ASSERT_EQ(plannedDecks.size(), 3u);
    ASSERT_EQ(cutDecks.size(), 3u);
    for (size_t d = 0; d < 3; ++d) {
      std::vector<JsonPiece> expected = cutDecks[d].second;
      // Paths from the real cut start with the scratch folder. Swapping that prefix for the dry
      // run's folder must give exactly the planned paths, labels and slide bounds.
      for (auto& p : expected) p.path.replace(0, scratch.path().size(), out.path());
      EXPECT_EQ(plannedDecks[d].second, expected) << decks[d];
      EXPECT_EQ(plannedDecks[d].first.value(QStringLiteral("slides")),
                cutDecks[d].first.value(QStringLiteral("slides")));
    }
  }

  // Lines: the deck's line, then a line per piece with its slides; the
  // label only where it says more than the slides.
  const Outcome lines = runSplit({"--dry-run", "-q", "--ranges", "6-,2", "-o", out.path(), dir.file("Seven.pptx")});
  EXPECT_EQ(lines.status, 0) << lines.err;
  EXPECT_EQ(lines.out, dir.file("Seven.pptx") +
                           ": 2 pieces (dry run)\n"
                           "  " +
                           out.path() +
                           "/Seven-0001.pptx: slides 6-7 (range 6-)\n"
                           "  " +
                           out.path() + "/Seven-0002.pptx: slide 2\n");
}

// Several decks at once: what is printed, and the exit status, are those of
// the decks cut one after the other, whatever order their threads end in.
TEST(CommandLinePlans, decksCutAtOnceReportInTheOrderGivenWithTheSameStatus) {
  TempDir dir;
  // A big deck first, so that the small ones after it end before it does.
  writeDeck(plainDeck(60), dir.file("Big.pptx"));
  writeDeck(plainDeck(3), dir.file("Small.pptx"));
  writeDeck(plainDeck(5), dir.file("Five.pptx"));
  const std::string whole = readFile(dir.file("Five.pptx"));
  // Damaged.pptx is the first half of a valid deck's bytes: a cut-off archive.
  std::ofstream(dir.file("Damaged.pptx"), std::ios::binary) << whole.substr(0, whole.size() / 2);
  const std::vector<std::string> good{dir.file("Big.pptx"), dir.file("Small.pptx"), dir.file("Five.pptx")};
  const std::vector<std::string> mixed{dir.file("Big.pptx"), dir.file("Missing.pptx"), dir.file("Small.pptx"),
                                       dir.file("Damaged.pptx"), dir.file("Five.pptx")};
  for (const auto& decks : {good, mixed}) {
    for (const auto& options : std::vector<std::vector<std::string>>{
             {"-e", "1"}, {"-e", "2", "--json"}, {"--ranges", "2-3,1"}, {"--sections", "-q"}, {"--dry-run"}}) {
      SCOPED_TRACE(options[0] + " over " + std::to_string(decks.size()) + " decks");
      Outcome one, several;
      std::vector<std::string> pieces[2];
      // Each option set runs once with one job and once with three, each into its own folder.
      for (const char* jobs : {"1", "3"}) {
        TempDir out;
        std::vector<std::string> args = options;
        args.insert(args.end(), {"-j", jobs, "-o", out.path()});
        args.insert(args.end(), decks.begin(), decks.end());
        Outcome o = runSplit(args);
        // The same names in each run's own folder.
        {
          Outcome* text = &o;
          for (std::string* stream : {&text->out, &text->err}) {
            // Every occurrence of the run's own folder path in stdout and stderr becomes "OUT", so
            // the two runs' texts can be compared byte for byte.
            for (size_t at = stream->find(out.path()); at != std::string::npos; at = stream->find(out.path(), at)) {
              stream->replace(at, out.path().size(), "OUT");
            }
          }
        }
        (jobs[0] == '1' ? one : several) = o;
        pieces[jobs[0] == '1' ? 0 : 1] = sortedNamesIn(out.path());
      }
      // The status is 0 only when every deck is good; a missing or damaged deck makes it 1 in both
      // runs.
      EXPECT_EQ(one.status, decks.size() == good.size() ? 0 : 1);
      EXPECT_EQ(several.status, one.status);
      EXPECT_EQ(several.out, one.out);
      EXPECT_EQ(several.err, one.err);
      EXPECT_EQ(pieces[1], pieces[0]);
      // A dry run writes nothing, so only the other options must leave pieces. Both runs' names
      // are still compared for every option.
      if (options[0] != "--dry-run") {
        EXPECT_FALSE(pieces[0].empty());
      }
    }
  }
}

// A job count of 0, a negative number, a non-number or an empty value gives status 2 with the same
// message prefix. The output folder stays empty.
TEST(CommandLinePlans, aBadJobCountExitsWithTwo) {
  TempDir dir, out;
  writeDeck(plainDeck(2), dir.file("A.pptx"));
  writeDeck(plainDeck(2), dir.file("B.pptx"));
  for (const char* jobs : {"0", "-1", "x", ""}) {
    const Outcome o = runSplit({"-j", jobs, "-o", out.path(), dir.file("A.pptx"), dir.file("B.pptx")});
    EXPECT_EQ(o.status, 2) << jobs;
    EXPECT_EQ(o.err.rfind("orvanta-split: -j needs a whole number", 0), 0u) << o.err;
  }
  EXPECT_TRUE(sortedNamesIn(out.path()).empty());
}

}  // namespace
