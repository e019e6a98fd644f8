// orvanta-split as scripts see it: the built program is run as a separate
// process, and its exit status, standard output and standard error are what
// is checked, together with the files it leaves behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "deck_builder.h"
#include "error_trap.h"
#include "package_checks.h"
#include "program_run.h"
#include "recording_host.h"

namespace fs = std::filesystem;
using namespace orvanta::testing;

namespace {

using Outcome = ProgramRun;

// Runs the built program on `args` with `workDir` as its current folder. If the process could not
// be started, that is recorded as a test failure, but the outcome is still returned so the
// caller's own checks run against it.
Outcome runSplit(const std::string& workDir, const std::vector<std::string>& args) {
  Outcome run = runProgram(ORVANTA_SPLIT_PATH, args, workDir);
  if (!run.startFailure.empty()) ADD_FAILURE() << run.startFailure;
  return run;
}

// Reads each piece back with summarize and keeps the counts in the order of `pieces`, so the
// result lines up element by element with a list of expected counts.
std::vector<int> slideCounts(const std::string& dir, const std::vector<std::string>& pieces) {
  std::vector<int> counts;
  for (const auto& p : pieces) counts.push_back(summarize(dir + "/" + p).slides);
  return counts;
}

// A failure as the command line writes it: one line naming the deck as it
// was given and saying what went wrong (starting with `message`); the
// window's location and its request to the support address stay the
// window's.
void expectFailureLine(const std::string& err, const std::string& deck, const std::string& message) {
  // rfind starting at position 0 can only match at the very start, so this checks that err begins
  // with "orvanta-split: " plus the deck as given, ": ", and then the message.
  EXPECT_EQ(err.rfind("orvanta-split: " + deck + ": " + message, 0), 0u) << err;
  // The first newline must be the last byte, so the failure takes exactly one line and ends with
  // its newline.
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line";
  EXPECT_EQ(err.find("at line "), std::string::npos) << err;
  EXPECT_EQ(err.find(orvanta::kSupportAddress), std::string::npos) << err;
  EXPECT_EQ(err.find('\r'), std::string::npos) << "a lone CR would overwrite the line on a terminal";
}

TEST(CommandLine, cutsDecksIntoNumberedPiecesOfTheGivenSize) {
  TempDir dir;
  writeDeck(plainDeck(5), dir.file("Deck.pptx"));
  struct Case {
    std::vector<std::string> every;  // the --every arguments, if any
    std::vector<int> slides;         // slides of Deck-0001, Deck-0002, ...
  };
  // With five slides, every 2 gives pieces of 2, 2 and 1, and no arguments gives 3 and 2. The
  // "=-4" case shows the joined form and that a negative value acts like 0. The case " 4 " shows
  // that blanks around the number are accepted and give 4 and 1.
  const std::vector<Case> cases = {
      {{"--every", "2"}, {2, 2, 1}}, {{"-e", "5"}, {5}},           {{}, {3, 2}},  // the default of 3
      {{"--every", "0"}, {5}},  // 0 or less: one piece with every slide
      {{"--every=-4"}, {5}},         {{"--every", " 4 "}, {4, 1}},
  };
  for (const auto& c : cases) {
    // Each case is labelled by its last argument, the number, or by "default" when there are no
    // --every arguments.
    SCOPED_TRACE(c.every.empty() ? std::string("default") : c.every.back());
    // A fresh output folder for each case, so pieces left by an earlier case never show up in this
    // listing.
    TempDir out;
    std::vector<std::string> args = c.every;
    args.insert(args.end(), {"--out", out.path(), dir.file("Deck.pptx")});
    const Outcome run = runSplit(dir.path(), args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<std::string> expected;
    // Expected names are the deck's stem plus a four-digit counter starting at 1. For example, the
    // third piece of Deck.pptx is Deck-0003.pptx.
    for (size_t i = 1; i <= c.slides.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Deck-%04zu.pptx", i);
      expected.push_back(name);
    }
    const auto written = sortedNamesIn(out.path());
    EXPECT_EQ(written, expected);
    // Slide counts are compared only when the names match. Otherwise a wrong set of names would be
    // reported a second time as a mismatch in counts.
    if (written == expected) {
      EXPECT_EQ(slideCounts(out.path(), written), c.slides);
    }
    // The summary says "piece" only for exactly one piece. For example, the default case expects
    // "<path>/Deck.pptx: 2 pieces".
    const std::string pieces = c.slides.size() == 1 ? " piece\n" : " pieces\n";
    EXPECT_EQ(run.out, dir.file("Deck.pptx") + ": " + std::to_string(c.slides.size()) + pieces);
  }
}

TEST(CommandLine, piecesGoToTheCurrentFolderWithoutOut) {
  TempDir dir;
  writeDeck(plainDeck(3), dir.file("Talk.pptx"));
  // The deck is named relative to the working folder and there is no --out, so the pieces land
  // beside the source. The sorted listing therefore holds the source too.
  const Outcome run = runSplit(dir.path(), {"-e", "2", "Talk.pptx"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(sortedNamesIn(dir.path()), (std::vector<std::string>{"Talk-0001.pptx", "Talk-0002.pptx", "Talk.pptx"}));
}

// --json tells a failure's kind by where it was met, whatever the paths in
// its message say: folders named after the phrases of other kinds.
TEST(CommandLine, aFailuresKindIsNotToldByThePathsItsMessageQuotes) {
  TempDir dir;
  TempDir out;
  // "password" is a folder holding a regular file named "plain". A path through "password/plain/"
  // therefore cannot be read, even though its text quotes another failure's wording.
  fs::create_directories(dir.file("password"));
  writeDeck(plainDeck(1), dir.file("password/plain"));
  // The folder really exists, so its name, which reads like a missing-file message, is what the
  // collision case's paths quote.
  fs::create_directories(dir.file("it does not exist"));
  writeDeck(plainDeck(4), dir.file("it does not exist/A.pptx"));
  writeDeck(plainDeck(4), dir.file("it does not exist/A-0001.pptx"));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* kind;
  };
  // The missing deck's folders are never created, so only the missing-file kind fits, whatever
  // phrases its path contains.
  const Case cases[] = {
      {"missing deck",
       {"--out", out.path(), dir.file("Out of memory/LibreOffice is damaged/Gone.pptx")},
       "missing-file"},
      {"unreachable deck", {"--out", out.path(), dir.file("password/plain/Deck.pptx")}, "cannot-read"},
      // A's second piece would replace the listed A-0001.pptx.
      {"piece would replace a listed deck",
       {"--every", "2", "--out", dir.file("it does not exist"), dir.file("it does not exist/A.pptx"),
        dir.file("it does not exist/A-0001.pptx")},
       "name-collision"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = runSplit(dir.path(), args);
    // Exit status 1 means a deck failed. Bad arguments give 2 instead.
    EXPECT_EQ(run.status, 1) << c.what << run.err;
    // Looks for the exact pair, for example "kind":"cannot-read", anywhere in the JSON output.
    EXPECT_NE(run.out.find(std::string(R"("kind":")") + c.kind + '"'), std::string::npos) << c.what << run.out;
  }
}

TEST(CommandLine, failedFilesAreReportedAndTheOthersStillCut) {
  TempDir dir;
  writeDeck(plainDeck(4), dir.file("Good.pptx"));
  const std::string whole = readFile(dir.file("Good.pptx"));
  // The damaged deck is the first half of Good.pptx's bytes. It exists and can be read, but it is
  // cut short.
  std::ofstream(dir.file("Damaged.pptx"), std::ios::binary) << whole.substr(0, whole.size() / 2);
  const std::string missing = dir.file("Missing.pptx");

  {
    SCOPED_TRACE("missing file");
    TempDir out;
    const Outcome run = runSplit(dir.path(), {"--every", "2", "--out", out.path(), missing});
    EXPECT_EQ(run.status, 1);
    expectFailureLine(run.err, missing, "The file " + missing + " does not exist");
    // A deck that fails still gets a summary line on standard output, with 0 pieces and the "(with
    // failures)" mark.
    EXPECT_EQ(run.out, missing + ": 0 pieces (with failures)\n");
    EXPECT_TRUE(sortedNamesIn(out.path()).empty());
    // The step that met it, and the kind, are in --json.
    const Outcome json = runSplit(dir.path(), {"--json", "--out", out.path(), missing});
    // The step number is matched exactly as the program reports it, and the kind separately.
    EXPECT_NE(json.out.find(R"("step":100)"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find(R"("kind":"missing-file")"), std::string::npos) << json.out;
  }
  {
    SCOPED_TRACE("damaged file");
    TempDir out;
    const Outcome run = runSplit(dir.path(), {"--every", "2", "--out", out.path(), dir.file("Damaged.pptx")});
    EXPECT_EQ(run.status, 1);
    expectFailureLine(run.err, dir.file("Damaged.pptx"), "The presentation is damaged");
    EXPECT_NE(run.out.find(dir.file("Damaged.pptx") + ": "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("(with failures)"), std::string::npos) << run.out;
    // The output folder must stay empty: a failure in the middle of cutting must leave no piece
    // behind.
    EXPECT_TRUE(sortedNamesIn(out.path()).empty()) << "no piece, not even a partial one";
  }
  {
    SCOPED_TRACE("failures before and after a good file");
    TempDir out;
    const Outcome run =
        runSplit(dir.path(), {"--every", "2", "--out", out.path(), missing, "Good.pptx", "Damaged.pptx"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(sortedNamesIn(out.path()), (std::vector<std::string>{"Good-0001.pptx", "Good-0002.pptx"}));
    EXPECT_NE(run.out.find("Good.pptx: 2 pieces\n"), std::string::npos) << run.out;
    // The failures of the decks around it do not mark Good's own summary line, yet the run as a
    // whole still exits with 1.
    EXPECT_EQ(run.out.find("Good.pptx: 2 pieces (with failures)"), std::string::npos) << run.out;
  }
}

TEST(CommandLine, badArgumentsExitWithTwoAndWriteNothing) {
  TempDir dir;
  writeDeck(plainDeck(2), dir.file("Deck.pptx"));
  struct Case {
    std::vector<std::string> args;
    std::string message;  // a line of standard error
  };
  // Unknown options are named without their dashes. A missing value names the option as it was
  // typed. A value that is not a whole number is quoted as given, including an empty one. The
  // output folder is checked before any deck is cut.
  const std::vector<Case> cases = {
      {{"--bogus", "Deck.pptx"}, "orvanta-split: Unknown option 'bogus'."},
      {{"-x", "Deck.pptx"}, "orvanta-split: Unknown option 'x'."},
      {{"--help-all"}, "orvanta-split: Unknown option 'help-all'."},
      {{"Deck.pptx", "--every"}, "orvanta-split: Missing value after '--every'."},
      {{"Deck.pptx", "-o"}, "orvanta-split: Missing value after '-o'."},
      {{"--every", "two", "Deck.pptx"}, "orvanta-split: --every needs a whole number, not \"two\""},
      {{"--every", "", "Deck.pptx"}, "orvanta-split: --every needs a whole number, not \"\""},
      {{"--every", "2.5", "Deck.pptx"}, "orvanta-split: --every needs a whole number, not \"2.5\""},
      {{}, "orvanta-split: no presentation given (see --help)"},
      {{"--every", "2"}, "orvanta-split: no presentation given (see --help)"},
      {{"--out", "nowhere", "Deck.pptx"}, "orvanta-split: the output folder nowhere does not exist"},
  };
  for (const auto& c : cases) {
    std::string shown;
    // Each argument is shown in brackets so that an empty one stays visible, for example
    // "[--every] [] [Deck.pptx]".
    for (const auto& a : c.args) shown += "[" + a + "] ";
    SCOPED_TRACE(shown);
    const Outcome run = runSplit(dir.path(), c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.message + "\n");
    EXPECT_EQ(run.out, "");
    // Nothing was written: the folder still holds only the source deck.
    EXPECT_EQ(sortedNamesIn(dir.path()), std::vector<std::string>{"Deck.pptx"});
  }
}

TEST(CommandLine, helpAndVersionExitWithZero) {
  TempDir dir;
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    // An unknown option after help gives status 2. Every argument is therefore checked before help
    // is acted on.
    const Outcome run = runSplit(dir.path(), {option, "--bogus-after-help-is-not-read"});
    EXPECT_EQ(run.status, 2) << "a bad argument wins over help";
    const Outcome help = runSplit(dir.path(), {option});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // Each fragment must appear somewhere in the usage text printed on standard output.
    for (const char* shown :
         {"Usage: ", "FILE...", "-e, --every <N>", "-o, --out <DIR>", "-h, --help", "-v, --version", "-V  "})
      EXPECT_NE(help.out.find(shown), std::string::npos) << shown << " missing from\n" << help.out;
    // Qt's own options mean nothing to this program.
    for (const char* hidden : {"--help-all", "qmljsdebugger", "Qt specific"})
      EXPECT_EQ(help.out.find(hidden), std::string::npos) << hidden << " shown in\n" << help.out;
  }
  // Every spelling prints the same two lines: the program name with the version, then the licence
  // line.
  for (const char* option : {"--version", "-v", "-V"}) {
    SCOPED_TRACE(option);
    const Outcome run = runSplit(dir.path(), {option});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("orvanta-split ") + ORVANTA_VERSION + "\n" + ORVANTA_LICENSE_LINE + "\n");
    EXPECT_EQ(run.err, "");
  }
  // Neither help nor version left any file in the working folder.
  EXPECT_TRUE(sortedNamesIn(dir.path()).empty());
}

TEST(CommandLine, namesHoldingControlCharactersArePrintedEscaped) {
  TempDir dir;
  // A name that would recolour the terminal, and one that would forge a line.
  const std::string coloured = "tab\tesc\x1b[31mRED.pptx";
  const std::string broken = "new\nline.pptx";
  // Only the coloured name is written. The name holding a newline never exists, which is why the
  // run exits with 1.
  writeDeck(plainDeck(2), dir.file(coloured));
  for (const char* jobs : {"1", "2"}) {  // in this process, and through workers
    SCOPED_TRACE(std::string("-j ") + jobs);
    TempDir out;
    // With one slide per piece, the two-slide deck gives two pieces. The second name fails as a
    // missing file.
    const Outcome run = runSplit(dir.path(), {"-j", jobs, "--every", "1", "--out", out.path(), coloured, broken});
    EXPECT_EQ(run.status, 1) << "the second name is not there";
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    // A tab is printed as \t and the escape byte as \x1b. The printable "[31m" after it is kept as
    // it is.
    EXPECT_NE(run.out.find("tab\\tesc\\x1b[31mRED.pptx: 2 pieces\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("new\\nline.pptx: 0 pieces"), std::string::npos) << run.out;
    // The raw name must not appear, since its newline would start a forged second summary line.
    EXPECT_EQ(run.out.find(broken), std::string::npos) << "a raw newline in a name: " << run.out;
    EXPECT_NE(run.err.find("new\\nline.pptx"), std::string::npos) << run.err;
    // The pieces keep the deck's real name.
    EXPECT_TRUE(fs::exists(out.file("tab\tesc\x1b[31mRED-0001.pptx")));
  }
}

}  // namespace
