// The split run without a window: a listed-files host, scripted dialogs and
// small decks made here, under the C locale and under a German one.

#include <gtest/gtest.h>

#include <QLocale>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

#include "deck_builder.h"
#include "naming.h"
#include "package_checks.h"
#include "program_run.h"
#include "recording_host.h"
#include "scripted_services.h"
#include "split_run.h"

namespace fs = std::filesystem;
using namespace orvanta;
using namespace orvanta::testing;

namespace {

// The window's part of the run, as plain data.
class ListHost : public SplitRunHost {
 public:
  int itemCount() override { return static_cast<int>(rows.size()); }
  std::string itemText(int index1) override {
    if (index1 < 1 || index1 > itemCount()) throw Failure("Index out of bounds");
    return rows[static_cast<size_t>(index1 - 1)];
  }
  std::int32_t comboInterval() override { return interval; }
  std::string outputFolderText() override { return output; }
  void setProgress(int value) override { progress.push_back(value); }
  void setDefaultPointer() override { ++defaultPointers; }
  void setBusyPointer() override { ++busyPointers; }
  Services& services() override { return scripted; }
  bool presentationEditorRunning() override { return editorCheck ? editorCheck() : false; }
  void showErrorMessage(const std::string& title, const std::string& text) override {
    errors.push_back(title + "|" + text);
  }
  bool waitForSource(const std::string& path) override {
    errors.push_back("missing|" + path);
    return false;
  }
  void setProgressText(const std::string& text) override { log.push_back("text|" + text); }
  void plannedPieceSaved(const api::PlannedPiece& piece) override { log.push_back("piece|" + GetFileName(piece.path)); }

  std::vector<std::string> rows;
  std::vector<std::string> log;  // bar texts and pieces, in their order
  std::int32_t interval = 3;     // " Split every 3 slides"
  std::string output;
  std::function<bool()> editorCheck;
  ScriptedServices scripted;
  std::vector<int> progress;
  std::vector<std::string> errors;
  int busyPointers = 0, defaultPointers = 0;
};

// Sets the default locale for one scope and puts the previous one back.
class DefaultLocale {
 public:
  explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
  ~DefaultLocale() { QLocale::setDefault(previous_); }
  DefaultLocale(const DefaultLocale&) = delete;
  DefaultLocale& operator=(const DefaultLocale&) = delete;

 private:
  QLocale previous_;
};

const QLocale kGerman(QLocale::German, QLocale::Germany);

// The closing box of a run that wrote `pieces` from `decks` into `out`.
QString closingBox(const char* first, int pieces, int decks, const std::string& out) {
  return QString::fromLatin1(first) + QStringLiteral("\r\n\r\n%1 piece%2 written from %3 deck%4 into %5.")
                                          .arg(pieces)
                                          .arg(QLatin1String(pieces == 1 ? "" : "s"))
                                          .arg(decks)
                                          .arg(QLatin1String(decks == 1 ? "" : "s"))
                                          .arg(QString::fromStdString(out));
}

class SplitRun : public ::testing::Test {
 protected:
  void SetUp() override {
    deck = dir.file("Deck.pptx");
    writeDeck(plainDeck(6), deck);
    fs::create_directory(dir.file("out"));
    host.output = dir.file("out");
  }
  int slidesOfFirstPiece() const { return summarize(dir.file("out/Deck-0001.pptx")).slides; }
  int questionsAsked() const {
    int n = 0;
    for (const auto& s : host.scripted.shown) n += s.kind == QStringLiteral("input");
    return n;
  }

  TempDir dir;
  std::string deck;
  ListHost host;
};

TEST_F(SplitRun, aCustomAnswerIsReadWithTheDefaultLocalesDecimalSeparator) {
  struct Case {
    QLocale locale;
    std::vector<std::optional<QString>> answers;
    int firstPiece;
  };
  const Case cases[] = {
      // German: the comma is the decimal separator; halves go to the even neighbour.
      {kGerman, {QStringLiteral("2,5")}, 2},
      {kGerman, {QStringLiteral("3,5")}, 4},
      // A point is no German decimal separator, but the C reading still takes it.
      {kGerman, {QStringLiteral("2.5")}, 2},
      // C: "2,5" is no number, so the question comes again.
      {QLocale::c(), {QStringLiteral("2,5"), QStringLiteral("2.5")}, 2},
      {QLocale::c(), {QStringLiteral("4.5")}, 4},
  };
  host.interval = kCustomInterval;
  host.rows = {deck};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString() + " " + c.answers.front()->toStdString());
    DefaultLocale locale(c.locale);
    host.scripted.shown.clear();
    host.scripted.inputs.assign(c.answers.begin(), c.answers.end());
    SplitListedFiles(host);
    EXPECT_EQ(questionsAsked(), static_cast<int>(c.answers.size()));
    const int pieces = (6 + c.firstPiece - 1) / c.firstPiece;
    EXPECT_EQ(host.scripted.messages(), std::vector<QString>{closingBox("Done.", pieces, 1, host.output)});
    EXPECT_EQ(slidesOfFirstPiece(), c.firstPiece);
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
  }
}

TEST(WholeNumbers, followTheDefaultLocaleAndFallBackToC) {
  {
    DefaultLocale locale(kGerman);
    EXPECT_TRUE(IsNumericText("2,5"));
    EXPECT_EQ(ToWholeNumber(" -2,5 "), -2);
    EXPECT_EQ(ToWholeNumber("7,5"), 8);
    EXPECT_EQ(ToWholeNumber("10"), 10);
  }
  {
    DefaultLocale locale(QLocale::c());
    EXPECT_FALSE(IsNumericText("2,5"));
    EXPECT_FALSE(IsNumericText(""));
    EXPECT_FALSE(IsNumericText("abc"));
    EXPECT_EQ(ToWholeNumber("6.5"), 6);
    EXPECT_EQ(ToWholeNumber("2147483647"), 2147483647);
    EXPECT_EQ(ToWholeNumber("-2147483648"), -2147483647 - 1);
    EXPECT_THROW(ToWholeNumber("2147483648"), Failure);
    EXPECT_THROW(ToWholeNumber("2,5"), Failure);
  }
}

TEST_F(SplitRun, itsMessagesAndQuestionsGoThroughTheServices) {
  SplitListedFiles(host);  // nothing listed
  ASSERT_EQ(host.scripted.shown.size(), 1u);
  EXPECT_EQ(host.scripted.shown[0].kind, QStringLiteral("message"));
  EXPECT_EQ(host.scripted.shown[0].text, QStringLiteral("No files added."));
  EXPECT_EQ(host.scripted.shown[0].title, QStringLiteral("Orvanta"));
  EXPECT_EQ(host.scripted.shown[0].buttons, Services::Buttons::Ok);
  EXPECT_EQ(host.scripted.shown[0].icon, Services::Icon::None);

  host.rows = {deck};
  host.editorCheck = [] { return true; };
  host.scripted.shown.clear();
  host.scripted.answers = {Services::Answer::No};
  SplitListedFiles(host);
  ASSERT_EQ(host.scripted.shown.size(), 1u);
  EXPECT_EQ(host.scripted.shown[0].buttons, Services::Buttons::YesNo);
  EXPECT_EQ(host.scripted.shown[0].title, QStringLiteral("Orvanta"));
  EXPECT_TRUE(fs::is_empty(host.output));

  host.scripted.answers = {Services::Answer::Yes};
  SplitListedFiles(host);
  EXPECT_EQ(host.scripted.messages().back(), closingBox("Done.", 2, 1, host.output));
  EXPECT_EQ(slidesOfFirstPiece(), 3);
}

TEST_F(SplitRun, aFailingEditorCheckIsReportedAtStep102AndTheRunGoesOn) {
  host.rows = {deck};
  host.editorCheck = []() -> bool { throw std::runtime_error("Permission denied"); };
  SplitListedFiles(host);
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(host.errors[0].rfind("Application Error|Permission denied\r\n"
                                 "in Orvanta11/7/2013.Form1.PushButton2_Click at line 102\r\r",
                                 0),
            0u)
      << host.errors[0];
  EXPECT_EQ(host.scripted.messages(), std::vector<QString>{closingBox("Done.", 2, 1, host.output)});
  EXPECT_EQ(slidesOfFirstPiece(), 3);
}

TEST_F(SplitRun, progressRunsOverAllFilesAndEndsAtZero) {
  host.rows = {deck, deck};
  SplitListedFiles(host);
  ASSERT_FALSE(host.progress.empty());
  EXPECT_TRUE(std::is_sorted(host.progress.begin(), host.progress.end() - 1));
  // The first file alone fills half the bar, the second the rest.
  EXPECT_EQ(*std::max_element(host.progress.begin(), host.progress.end()), 100);
  EXPECT_NE(std::find(host.progress.begin(), host.progress.end(), 50), host.progress.end());
  EXPECT_EQ(host.progress.back(), 0);
  EXPECT_GE(host.busyPointers, 2);
  EXPECT_EQ(host.defaultPointers, 1);
}

TEST_F(SplitRun, theBarNamesTheDeckFromItsOpeningAndEachSlideBeforeItsPiece) {
  writeDeck(plainDeck(2), dir.file("Second.pptx"));
  host.rows = {deck, dir.file("Second.pptx")};
  SplitListedFiles(host);
  const std::vector<std::string> expected = {
      "text|Deck.pptx (1 of 2): opening...",
      "text|Deck.pptx (1 of 2): slide 1 of 6 - %p%",
      "text|Deck.pptx (1 of 2): slide 2 of 6 - %p%",
      "text|Deck.pptx (1 of 2): slide 3 of 6 - %p%",
  };
  ASSERT_GE(host.log.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(host.log.begin(), host.log.begin() + 4), expected);
  // A piece is told once written, which may be on another thread while the
  // next slides are taken: never before its own slides.
  EXPECT_EQ(std::find_if(host.log.begin(), host.log.begin() + 4, [](const std::string& e) { return e[0] == 'p'; }),
            host.log.begin() + 4);
  const auto second = std::find(host.log.begin(), host.log.end(), "text|Second.pptx (2 of 2): opening...");
  ASSERT_NE(second, host.log.end());
  EXPECT_EQ(std::count(host.log.begin(), second, "piece|Deck-0002.pptx"), 1);  // after the first deck's last piece
  EXPECT_EQ(host.log.back(), "text|");                                         // the bar's percentage again
}

TEST(RunCounts, sayWhatWasWrittenWhereAndHowManyDecksFailed) {
  struct Case {
    RunCounts counts;
    const char* folder;
    const char* text;
  };
  const Case cases[] = {
      {{12, 3, 0}, "/home/me/Out", "12 pieces written from 3 decks into /home/me/Out."},
      {{1, 1, 0}, "/tmp/x/", "1 piece written from 1 deck into /tmp/x/."},
      {{0, 0, 1}, "/out", "No pieces written into /out.\r\n1 deck failed."},
      {{4, 1, 2}, "/out", "4 pieces written from 1 deck into /out.\r\n2 decks failed."},
      {{0, 0, 0}, "", "No pieces written into /."},  // an empty folder text is the root, as the cutter takes it
  };
  for (const Case& c : cases) EXPECT_EQ(DescribeRunCounts(c.counts, c.folder), c.text);
}

TEST_F(SplitRun, twoListedDecksOfOneNameGiveTheFirstsPiecesAndOneMessageForTheSecond) {
  // "Add All File(s) In Folder" gathers a tree's decks into one output folder.
  fs::create_directories(dir.file("a"));
  fs::create_directories(dir.file("b"));
  writeDeck(plainDeck(6), dir.file("a/Talk.pptx"));
  writeDeck(plainDeck(9), dir.file("b/Talk.pptx"));
  host.rows = {dir.file("a/Talk.pptx"), dir.file("b/Talk.pptx"), deck};
  SplitListedFiles(host);
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_NE(host.errors[0].find("Talk.pptx: Its piece"), std::string::npos) << host.errors[0];
  EXPECT_NE(host.errors[0].find(dir.file("a/Talk.pptx")), std::string::npos) << host.errors[0];
  EXPECT_NE(host.errors[0].find("CutFileByInterval at line 130"), std::string::npos) << host.errors[0];
  // The run goes on with the next deck.
  EXPECT_EQ(sortedNamesIn(dir.file("out")),
            (std::vector<std::string>{"Deck-0001.pptx", "Deck-0002.pptx", "Talk-0001.pptx", "Talk-0002.pptx"}));
  EXPECT_EQ(summarize(dir.file("out/Talk-0002.pptx")).slides, 3);
  // The refused deck counts as failed; the other two wrote their pieces.
  EXPECT_EQ(host.scripted.messages(),
            std::vector<QString>{closingBox("Done.", 4, 2, host.output) + QStringLiteral("\r\n1 deck failed.")});
}

}  // namespace

namespace {

TEST(RunWarnings, collapseToOneLinePerDeckAndKindInTheOrderTheyCame) {
  const std::vector<std::string> warnings = {
      "Deck.pptx: slide 3: missing part /ppt/media/image9.png",
      "Deck.pptx: slide 4: missing part /ppt/media/image10.PNG",
      "Other.pptx: missing part /ppt/embeddings/sheet1.xlsx (named by /ppt/slides/slide1.xml)",
      "Deck.pptx: slide 5: missing part /ppt/media/image11.jpeg",
      "Deck.pptx: the thumbnail is left out",
      "Other.pptx: slide 1: missing part /ppt/media/a.emf",
      "Deck.pptx: the thumbnail is left out",
  };
  EXPECT_EQ(CollapseWarnings(warnings),
            (std::vector<std::string>{"Deck.pptx: 3 missing pictures left out, e.g. /ppt/media/image9.png",
                                      "Other.pptx: 1 missing part left out: /ppt/embeddings/sheet1.xlsx",
                                      "Deck.pptx: 2 warnings, e.g. the thumbnail is left out",
                                      "Other.pptx: 1 missing picture left out: /ppt/media/a.emf"}));
  EXPECT_TRUE(CollapseWarnings({}).empty());

  // One logo missing from six slides is one missing picture.
  std::vector<std::string> logo;
  for (int slide = 1; slide <= 6; ++slide)
    logo.push_back("Deck.pptx: slide " + std::to_string(slide) + ": missing part /ppt/media/logo.png");
  logo.push_back("Deck.pptx: slide 7: missing part /ppt/media/chart.png");
  logo.push_back("Deck.pptx: missing part /ppt/media/logo.png (named by /ppt/slideLayouts/slideLayout2.xml)");
  EXPECT_EQ(CollapseWarnings(logo),
            std::vector<std::string>{"Deck.pptx: 2 missing pictures left out, e.g. /ppt/media/logo.png"});
  EXPECT_EQ(CollapseWarnings({logo[0], logo[3]}),
            std::vector<std::string>{"Deck.pptx: 1 missing picture left out: /ppt/media/logo.png"});
}

TEST(RunFailures, aDecksFailuresJoinWithTheScreenshotRequestOnce) {
  const std::string a = ComposeApplicationErrorText("Deck.pptx: slide 2 is damaged", tags::kCutFileByInterval, 134);
  const std::string b = ComposeApplicationErrorText("Deck.pptx: slide 3 is damaged", tags::kCutFileByInterval, 134);
  EXPECT_EQ(JoinDeckFailures({a}), a);
  const std::string joined = JoinDeckFailures({a, b});
  const std::string tail = a.substr(a.find("\r\r"));
  EXPECT_EQ(joined, a.substr(0, a.find("\r\r")) + "\r\n\r\n" + b.substr(0, b.find("\r\r")) + tail);
  EXPECT_EQ(joined.find(kSupportAddress), joined.rfind(kSupportAddress));
}

TEST(OfficeCheck, onlyAnInteractiveLibreOfficeCounts) {
  using namespace std::string_literals;
  EXPECT_TRUE(IsInteractiveOfficeCommandLine("/usr/lib/libreoffice/program/soffice.bin\0--impress\0"s));
  EXPECT_TRUE(IsInteractiveOfficeCommandLine("soffice.bin\0/home/u/Deck.odp\0"s));
  EXPECT_FALSE(IsInteractiveOfficeCommandLine(
      "soffice.bin\0--headless\0--invisible\0--convert-to\0pptx\0/tmp/orvanta-x/Deck.odp\0"s));
  EXPECT_FALSE(IsInteractiveOfficeCommandLine("soffice\0-headless\0"s));
  EXPECT_FALSE(IsInteractiveOfficeCommandLine(""));  // the process has gone
  // A file named like the option is no option.
  EXPECT_TRUE(IsInteractiveOfficeCommandLine("soffice.bin\0/home/u/--headless.odp\0"s));
}

}  // namespace

namespace {

class StoppingHost : public SplitRunHost {
 public:
  int itemCount() override { return static_cast<int>(rows.size()); }
  std::string itemText(int index1) override { return rows.at(static_cast<size_t>(index1 - 1)); }
  std::int32_t comboInterval() override { return 1; }
  std::string outputFolderText() override { return output; }
  void setProgress(int value) override { progress.push_back(value); }
  void setDefaultPointer() override {}
  Services& services() override { return scripted; }
  bool presentationEditorRunning() override { return false; }
  void showErrorMessage(const std::string&, const std::string& text) override { errors.push_back(text); }
  bool waitForSource(const std::string&) override { return !stopAtWait; }
  void setProgressText(const std::string& text) override { texts.push_back(text); }
  bool stopRequested() override { return ++asked > stopAfter; }

  std::vector<std::string> rows, errors, texts;
  std::string output;
  ScriptedServices scripted;
  std::vector<int> progress;
  int asked = 0, stopAfter = 1 << 30;
  bool stopAtWait = false;
};

TEST(StoppedRun, keepsTheFinishedPiecesAndSaysSoAndAMissingFileIsNamed) {
  TempDir dir;
  writeDeck(plainDeck(6), dir.file("Deck.pptx"));
  fs::create_directory(dir.file("out"));
  StoppingHost host;
  host.output = dir.file("out");
  host.rows = {dir.file("Deck.pptx"), dir.file("Deck.pptx")};
  host.stopAfter = 4;  // asked before the deck, then before each slide: three slides, then stop
  SplitListedFiles(host);
  EXPECT_EQ(sortedNamesIn(dir.file("out")),
            (std::vector<std::string>{"Deck-0001.pptx", "Deck-0002.pptx", "Deck-0003.pptx"}));
  // What was written before the stop is counted.
  EXPECT_EQ(host.scripted.messages(), std::vector<QString>{closingBox("Splitting stopped.", 3, 1, host.output)});
  EXPECT_TRUE(host.errors.empty());
  EXPECT_EQ(host.progress.back(), 0);

  // A file still missing when the wait ends is named after the run's word,
  // and the bar said what the run was waiting for.
  StoppingHost waiting;
  waiting.output = dir.file("out");
  waiting.rows = {dir.file("Quartely.pptx")};
  waiting.stopAtWait = true;
  SplitListedFiles(waiting);
  EXPECT_EQ(waiting.scripted.messages(),
            std::vector<QString>{QStringLiteral("Done.\r\n\r\nNo pieces written into %1.\r\n1 deck failed.\r\n\r\n"
                                                "Quartely.pptx: not found, not split (%2)")
                                     .arg(QString::fromStdString(waiting.output))
                                     .arg(QString::fromStdString(dir.file("Quartely.pptx")))});
  // From the start the bar names the deck, then what the run waits for.
  ASSERT_GE(waiting.texts.size(), 2u);
  EXPECT_EQ(waiting.texts[0], "Quartely.pptx: opening...");
  EXPECT_EQ(waiting.texts[1], "Waiting for Quartely.pptx...");
  EXPECT_EQ(waiting.texts.back(), "");
}

// The window's part: its stop cancels the run's token at once, and the run
// asks nothing more of it than whether that happened.
class TokenHost : public StoppingHost {
 public:
  api::CancelToken stopToken() override { return token; }
  bool stopRequested() override { return token.cancelled(); }
  api::CancelToken token;
};

// TMPDIR for one scope: where the cuts' private folders (and LibreOffice's
// profile in them) go.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const std::string& path) {
    if (const char* before = std::getenv("TMPDIR")) before_ = before;
    fs::create_directories(path);
    setenv("TMPDIR", path.c_str(), 1);
  }
  ~TemporaryFolder() {
    if (before_) {
      setenv("TMPDIR", before_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

 private:
  std::optional<std::string> before_;
};

TEST(StoppedRun, aStopWhileLibreOfficeReadsADeckEndsItWithoutAnErrorBox) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "LibreOffice is not on the PATH";
  TempDir dir;
  const TemporaryFolder temporary(dir.file("tmp"));
  fs::create_directory(dir.file("out"));
  const std::string deck = std::string(ORVANTA_CORPUS_DIR) + "/legacy/bullets.ppt";
  TokenHost host;
  host.output = dir.file("out");
  host.rows = {deck, deck};
  std::atomic<bool> over{false}, seen{false};
  // The user stops the run once LibreOffice is at work on the first deck.
  std::thread user([&] {
    while (!over && !(seen = !processesNaming(dir.file("tmp")).empty()))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    host.token.cancel();
  });
  SplitListedFiles(host);
  over = true;
  user.join();
  ASSERT_TRUE(seen) << "the run was over before its LibreOffice was seen";
  // What failed once LibreOffice was ended is the stop's doing: no box.
  EXPECT_TRUE(host.errors.empty()) << host.errors.front();
  ASSERT_EQ(host.scripted.messages().size(), 1u);
  EXPECT_TRUE(host.scripted.messages()[0].startsWith(QStringLiteral("Splitting stopped.\r\n\r\nNo pieces written")))
      << host.scripted.messages()[0].toStdString();
  EXPECT_TRUE(fs::is_empty(dir.file("out")));
  // Killed processes may take a moment to be gone.
  for (int i = 0; i < 500 && !processesNaming(dir.file("tmp")).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(processesNaming(dir.file("tmp")).empty());
}

}  // namespace
