// The split run without a window: a listed-files host, scripted dialogs and
// small decks made here, under the C locale and under a German one.

#include <gtest/gtest.h>

#include <QLocale>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "deck_builder.h"
#include "package_checks.h"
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
  std::string comboText() override { return combo; }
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

  std::vector<std::string> rows;
  std::string combo = " Split every 3 slides";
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
  host.combo = " Custom";
  host.rows = {deck};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString() + " " + c.answers.front()->toStdString());
    DefaultLocale locale(c.locale);
    host.scripted.shown.clear();
    host.scripted.inputs.assign(c.answers.begin(), c.answers.end());
    SplitListedFiles(host);
    EXPECT_EQ(questionsAsked(), static_cast<int>(c.answers.size()));
    EXPECT_EQ(host.scripted.messages(), std::vector<QString>{QStringLiteral("Done.")});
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
  EXPECT_EQ(host.scripted.messages().back(), QStringLiteral("Done."));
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
  EXPECT_EQ(host.scripted.messages(), std::vector<QString>{QStringLiteral("Done.")});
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
  EXPECT_EQ(host.scripted.messages(), std::vector<QString>{QStringLiteral("Done.")});
}

}  // namespace
