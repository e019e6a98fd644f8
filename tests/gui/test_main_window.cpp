// The main window: layout, the list's editing rules and the split run, with
// scripted dialogs on the offscreen platform.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "deck_builder.h"
#include "file_list.h"
#include "main_window.h"
#include "package_checks.h"
#include "recording_host.h"
#include "scripted_services.h"
#include "split_run.h"
#include "window_controls.h"
#include "window_waits.h"

namespace fs = std::filesystem;
using namespace orvanta;
using namespace orvanta::testing;

namespace {

// Tests of the main window built over ScriptedServices, which records every box, question and
// dialog the window shows and hands back the scripted answers, inputs and folders. The Window
// fixture makes a fresh window per test with a fixed dice roll and an editor check that reads the
// fixture's editorRunning flag, then calls load(). Tests fill the list directly, set the combo and
// output folder, script services, call runToEnd, and then compare services.shown,
// services.messages() and the files written into a TempDir. doneBox builds the closing message
// that a successful run is expected to show.
const QString kDone = QStringLiteral("Done.");

// "Done." and what the run wrote where.
QString doneBox(int pieces, int decks, const std::string& out) {
  // Each plural suffix is empty only for a count of exactly 1, so doneBox(3, 1, "/o") gives
  // "Done.\r\n\r\n3 pieces written from 1 deck into /o." and doneBox(1, 2, "/o") gives "1 piece
  // written from 2 decks into /o.".
  return kDone + QStringLiteral("\r\n\r\n%1 piece%2 written from %3 deck%4 into %5.")
                     .arg(pieces)
                     .arg(QLatin1String(pieces == 1 ? "" : "s"))
                     .arg(decks)
                     .arg(QLatin1String(decks == 1 ? "" : "s"))
                     .arg(QString::fromStdString(out));
}

// Each test gets its own window and services, so recorded boxes and scripted answers never leak
// between tests.
class Window : public ::testing::Test {
 protected:
  // setDice and setEditorCheck must come before load(), because load() is where the dice are
  // rolled (a roll of 7 opens the home page in the start-up tests).
  void SetUp() override {
    window = std::make_unique<MainWindow>(services);
    window->setDice([] { return 1; });  // never the home page from a test
    // The lambda captures this, so a test that flips editorRunning after SetUp changes what the
    // next run sees without building a new window.
    window->setEditorCheck([this] { return editorRunning; });
    window->load();
  }
  // Rows go straight into the list, not through a dialog, so nothing is recorded in
  // services.shown.
  void addRows(std::initializer_list<QString> rows) {
    for (const auto& r : rows) filelist::appendRow(fileList(*window), r);
  }
  // filelist rows are numbered from 1, so the loop runs from 1 to rowCount inclusive.
  QStringList rows() const {
    QStringList out;
    for (int i = 1; i <= filelist::rowCount(fileList(*window)); ++i) out << filelist::rowText(fileList(*window), i);
    return out;
  }
  // Takes a 1-based row like the filelist helpers and converts it to topLevelItem's 0-based index.
  void select(int index1) { fileList(*window)->setCurrentItem(fileList(*window)->topLevelItem(index1 - 1)); }
  // ORVANTA_CORPUS_DIR is a compile-time macro naming the folder of sample decks.
  static QString corpus(const char* rel) { return QString::fromStdString(std::string(ORVANTA_CORPUS_DIR) + "/" + rel); }

  // Declared before window, so it is constructed first and destroyed last, outliving the window
  // that was given it.
  ScriptedServices services;
  std::unique_ptr<MainWindow> window;
  bool editorRunning = false;
};

// Each control's rectangle is stated in twips and converted with twipsX for left and width and
// twipsY for top and height. Positions are relative to the parent, which is why Text1 and Combo1
// have small offsets: they sit inside their frames.
TEST_F(Window, controlsSitWhereTheTwipsTableSays) {
  struct Place {
    const char* name;
    int left, top, width, height;
  };
  const Place table[] = {
      {"Frame2", 120, 4335, 7800, 800},       {"Text1", 240, 300, 6615, 330},
      {"PushButton6", 6960, 300, 600, 315},   {"Frame1", 120, 3480, 7800, 800},
      {"Combo1", 240, 300, 7335, 345},        {"ListView1", 120, 630, 7800, 1815},
      {"ProgressBar1", 120, 5745, 7800, 375}, {"PushButton1", 120, 2535, 3840, 405},
      {"PushButton4", 4080, 2535, 3840, 405}, {"PushButton2", 120, 5235, 7800, 405},
      {"PushButton3", 4080, 3030, 3840, 405}, {"PushButton5", 120, 3030, 3840, 405},
      {"PushButton7", 120, 120, 7800, 405},
  };
  for (const auto& p : table) {
    auto* w = window->findChild<QWidget*>(QString::fromLatin1(p.name));
    // ASSERT stops the test at the first missing widget, since its geometry could not be read; the
    // name is streamed so the failure says which one.
    ASSERT_NE(w, nullptr) << p.name;
    EXPECT_EQ(w->geometry(),
              QRect(window->twipsX(p.left), window->twipsY(p.top), window->twipsX(p.width), window->twipsY(p.height)))
        << p.name;
  }
  // These parent checks are what make the small offsets of Text1 and Combo1 in the table correct.
  EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("Text1"))->parentWidget(), outputFrame(*window));
  EXPECT_EQ(frequencyCombo(*window)->parentWidget(), frequencyFrame(*window));
  // 15 twips to the pixel at 96 dpi: 8040 x 6240 twips is 536 x 416.
  EXPECT_EQ(window->size(), QSize(window->twipsX(8040), window->twipsY(6240)));
  // Equal minimum and maximum sizes mean the window cannot be resized, which matches the missing
  // maximize button.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Orvanta"));
}

TEST_F(Window, captionsFontsAndTheListsColumn) {
  const std::pair<QPushButton*, const char*> captions[] = {{addFilesButton(*window), "Add PowerPoint File(s)"},
                                                           {startButton(*window), "Start Splitting"},
                                                           {samplesButton(*window), "Load Sample/Example Files"},
                                                           {addFolderButton(*window), "Add All File(s) In Folder"},
                                                           {clearButton(*window), "Clear List"},
                                                           {browseButton(*window), "..."},
                                                           {helpButton(*window), "Help"}};
  // All seven buttons share one bold Arial 11.25-point font and carry no tooltip, unlike the list.
  for (const auto& [b, text] : captions) {
    EXPECT_EQ(b->text(), QString::fromLatin1(text));
    EXPECT_EQ(b->font().family(), QStringLiteral("Arial"));
    EXPECT_DOUBLE_EQ(b->font().pointSizeF(), 11.25);
    EXPECT_TRUE(b->font().bold());
    EXPECT_TRUE(b->toolTip().isEmpty());
  }
  EXPECT_EQ(frequencyFrame(*window)->title(), QStringLiteral("Split Frequency"));
  EXPECT_EQ(outputFrame(*window)->title(), QStringLiteral("Save Results To This Folder"));
  // The window itself is 9 point; the buttons override it with their own font.
  EXPECT_DOUBLE_EQ(window->font().pointSizeF(), 9);
  EXPECT_EQ(fileList(*window)->toolTip(),
            QStringLiteral("Drag and drop files here. Double-click item to remove it. Move "
                           "bar to right and out of window to reveal full names."));
  EXPECT_EQ(fileList(*window)->columnCount(), 1);
  EXPECT_EQ(fileList(*window)->headerItem()->text(0), QStringLiteral("PowerPoint File(s)"));
  // Sixteen entries: fifteen fixed intervals at indexes 0 to 14 and " Custom" at 15.
  ASSERT_EQ(frequencyCombo(*window)->count(), 16);
  EXPECT_EQ(frequencyCombo(*window)->currentText(), QStringLiteral(" Split every 3 slides"));
  EXPECT_EQ(frequencyCombo(*window)->itemText(15), QStringLiteral(" Custom"));
  // Each entry carries the interval its text names, which the run takes;
  // " Custom" carries none, and the run asks.
  for (int i = 0; i < 15; ++i) {
    const QString text = frequencyCombo(*window)->itemText(i);
    // Every entry text starts with a space, so section 0 is empty, 1 is "Split", 2 is "every" and
    // 3 is the number; " Split every 3 slides" yields 3.
    EXPECT_EQ(frequencyCombo(*window)->itemData(i).toInt(), text.section(QLatin1Char(' '), 3, 3).toInt())
        << text.toStdString();
    EXPECT_GT(frequencyCombo(*window)->itemData(i).toInt(), 0) << text.toStdString();
  }
  // Custom is marked by the kCustomInterval constant, not by a positive number of slides.
  EXPECT_EQ(frequencyCombo(*window)->itemData(15).toInt(), kCustomInterval);
  EXPECT_FALSE(frequencyCombo(*window)->isEditable());
  EXPECT_EQ(window->palette().color(QPalette::Window), QColor(Qt::white));
}

TEST_F(Window, tabMovesThroughTheControlsInTheDesignedOrder) {
  QStringList order;
  QWidget* w = fileList(*window);
  // The walk is capped at 40 steps so it ends even if the chain cycles before ten tab-stop widgets
  // are found, and it stops as soon as ten names are collected.
  for (int i = 0; i < 40 && order.size() < 10; ++i) {
    // Only widgets that take tab focus are recorded, so the frames and the progress bar never
    // appear.
    if (w->focusPolicy() & Qt::TabFocus) order << w->objectName();
    w = w->nextInFocusChain();
  }
  EXPECT_EQ(order, (QStringList{QStringLiteral("ListView1"), QStringLiteral("Combo1"), QStringLiteral("PushButton1"),
                                QStringLiteral("PushButton4"), QStringLiteral("PushButton2"),
                                QStringLiteral("PushButton3"), QStringLiteral("PushButton5"), QStringLiteral("Text1"),
                                QStringLiteral("PushButton6"), QStringLiteral("PushButton7")}));
}

TEST_F(Window, rowsAreRemovedByDeleteWithAnyModifierAndByDoubleClick) {
  window->show();
  const QString a = QStringLiteral("/a.pptx"), b = QStringLiteral("/b.pptx"), c = QStringLiteral("/c.pptx");
  // Nothing happens in an empty list or without a selection.
  QTest::keyClick(fileList(*window), Qt::Key_Delete);
  window->removeSelectedFile();
  // Duplicates are kept as separate rows.
  addRows({a, b, a, c, b});
  // Clearing both the selection and the current item leaves no row for Delete to act on.
  fileList(*window)->clearSelection();
  fileList(*window)->setCurrentItem(nullptr);
  QTest::keyClick(fileList(*window), Qt::Key_Delete);
  EXPECT_EQ(rows().size(), 5);

  // The third row is the second copy of a, so removal goes by row, not by path.
  select(3);
  QTest::keyClick(fileList(*window), Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_EQ(rows(), (QStringList{a, b, c, b}));  // the other copy of a stays
  select(1);
  // Backspace is not a removal key: the count stays at 4.
  QTest::keyClick(fileList(*window), Qt::Key_Backspace);
  EXPECT_EQ(rows().size(), 4);
  // The Control modifier does not stop removal; row 1, a, goes.
  QTest::keyClick(fileList(*window), Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(rows(), (QStringList{b, c, b}));

  // visualItemRect is in viewport coordinates, so the double-click goes to the viewport at the
  // centre of the second row, c.
  const QRect second = fileList(*window)->visualItemRect(fileList(*window)->topLevelItem(1));
  QTest::mouseDClick(fileList(*window)->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(rows(), (QStringList{b, b}));
  // No removal path asks for confirmation.
  EXPECT_TRUE(services.shown.empty());
}

TEST_F(Window, clearListEmptiesTheListWithoutAsking) {
  // Clearing an already empty list must be harmless.
  window->clearList();
  addRows({QStringLiteral("/x.pptx"), QStringLiteral("/y.pptx")});
  frequencyCombo(*window)->setCurrentIndex(5);
  outputFolderEdit(*window)->setText(QStringLiteral("/somewhere"));
  // Only the rows go; the combo choice, the output folder and the column header stay.
  QTest::mouseClick(clearButton(*window), Qt::LeftButton);
  EXPECT_TRUE(rows().isEmpty());
  EXPECT_EQ(frequencyCombo(*window)->currentIndex(), 5);
  EXPECT_EQ(outputFolderEdit(*window)->text(), QStringLiteral("/somewhere"));
  EXPECT_EQ(fileList(*window)->headerItem()->text(0), QStringLiteral("PowerPoint File(s)"));
  EXPECT_TRUE(services.shown.empty());
}

TEST_F(Window, anEmptyListSaysSoAndAsksNothingElse) {
  // The editor check is on, yet only one box appears: the empty-list check comes before the editor
  // question.
  editorRunning = true;
  ASSERT_TRUE(runToEnd(*window));
  ASSERT_EQ(services.shown.size(), 1u);
  EXPECT_EQ(services.shown[0].text, QStringLiteral("No files added."));
  EXPECT_EQ(services.shown[0].title, QStringLiteral("Orvanta"));
  EXPECT_EQ(services.shown[0].icon, Services::Icon::None);
}

TEST_F(Window, theRunCutsEveryRowIntoTheOutputFolder) {
  TempDir out;
  const QString deckA = corpus("pptxlib/test_slides.pptx");
  const QString deckB = corpus("poi/layouts.pptx");
  addRows({deckA, deckB});
  // Index 1 is "every 2 slides", so each deck yields ceil(slides / 2) pieces, computed as (slides
  // + 1) / 2; a 5-slide deck gives 3.
  frequencyCombo(*window)->setCurrentIndex(1);  // every 2 slides
  outputFolderEdit(*window)->setText(QString::fromStdString(out.path()));
  std::vector<int> progress;
  // Records every value the bar takes during the run, so the test can check both its peak and its
  // final reset.
  QObject::connect(progressBar(*window), &QProgressBar::valueChanged, [&](int v) { progress.push_back(v); });
  ASSERT_TRUE(runToEnd(*window));

  const int slidesA = summarize(deckA.toStdString()).slides, slidesB = summarize(deckB.toStdString()).slides;
  EXPECT_EQ(services.messages(), std::vector<QString>{doneBox((slidesA + 1) / 2 + (slidesB + 1) / 2, 2, out.path())});
  for (int i = 1; i <= (slidesA + 1) / 2; ++i) {
    // Pieces are named after the deck's stem with a hyphen and a four-digit number that starts at
    // 0001.
    const std::string piece = out.file("test_slides-000" + std::to_string(i) + ".pptx");
    ASSERT_TRUE(fs::exists(piece)) << piece;
    // An empty result from checkPackage means the piece passed every package check.
    EXPECT_TRUE(checkPackage(piece).empty());
  }
  // The first piece of a deck shorter than the interval holds the whole deck.
  EXPECT_EQ(summarize(out.file("layouts-0001.pptx")).slides, std::min(2, slidesB));
  EXPECT_EQ(rows(), (QStringList{deckA, deckB}));  // the list stays as it was
  ASSERT_FALSE(progress.empty());
  // The bar must climb past 50 during the run and end back at 0.
  EXPECT_GT(*std::max_element(progress.begin(), progress.end()), 50);
  EXPECT_EQ(progress.back(), 0);
  EXPECT_EQ(progressBar(*window)->value(), 0);
  // The busy pointer set during the run is restored.
  EXPECT_EQ(window->pointer(), Pointer::Default);
}

TEST_F(Window, aFailureInsideTheCutterLetsTheRunGoOnWithTheNextFile) {
  TempDir out;
  // The password-protected legacy deck fails inside the cutter; the second deck must still be cut.
  addRows({corpus("legacy/Password_Protected-hello.ppt"), corpus("pptxlib/test_slides.pptx")});
  outputFolderEdit(*window)->setText(QString::fromStdString(out.path()));
  ASSERT_TRUE(runToEnd(*window));
  auto messages = services.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("protected with a password")));
  EXPECT_EQ(services.shown[0].title, QStringLiteral("Application Error"));
  EXPECT_EQ(services.shown[0].icon, Services::Icon::Warning);
  const int slides = summarize(corpus("pptxlib/test_slides.pptx").toStdString()).slides;
  // The combo is left at its default of every 3 slides, giving (slides + 2) / 3 pieces. The deck
  // count covers only the deck that was cut, and the failure is noted on an extra line.
  EXPECT_EQ(messages[1], QString(doneBox((slides + 2) / 3, 1, out.path()) + QStringLiteral("\r\n1 deck failed.")));
  EXPECT_TRUE(fs::exists(out.file("test_slides-0001.pptx")));
}

TEST_F(Window, aRunningEditorIsMentionedAndNoStopsTheRun) {
  TempDir out;
  addRows({corpus("pptxlib/test_slides.pptx")});
  outputFolderEdit(*window)->setText(QString::fromStdString(out.path()));
  editorRunning = true;
  // Answering No to the editor question ends the run before anything is written, and no "Done."
  // box follows.
  services.answers = {Services::Answer::No};
  ASSERT_TRUE(runToEnd(*window));
  ASSERT_EQ(services.shown.size(), 1u);
  EXPECT_EQ(services.shown[0].text, QStringLiteral("PowerPoint may be open. It is recommended that you close "
                                                   "PowerPoint first.\r\n\r\nWould you like to proceed anyway?"));
  EXPECT_EQ(services.shown[0].buttons, Services::Buttons::YesNo);
  EXPECT_TRUE(fs::is_empty(out.path()));

  // The same window is run again with Yes, so the question is asked on every run, not just once
  // per window.
  services.shown.clear();
  services.answers = {Services::Answer::Yes};
  ASSERT_TRUE(runToEnd(*window));
  EXPECT_TRUE(services.messages().back().startsWith(kDone + QStringLiteral("\r\n\r\n")));
  EXPECT_FALSE(fs::is_empty(out.path()));
}

TEST_F(Window, theCustomIntervalIsAskedUntilNumericAndOncePerRun) {
  const QString deck = corpus("poi/layouts.pptx");  // several slides
  const int slides = summarize(deck.toStdString()).slides;
  ASSERT_GE(slides, 4);
  struct Case {
    std::vector<std::optional<QString>> answers;
    int interval;  // expected slides in the first piece, before clamping to the deck
  };
  // An empty answer and "abc" are refused and asked again; "3" is taken. Accepted decimals round
  // halves to the even neighbour, so 2.5 gives 2 and " 3.5 " gives 4, with the surrounding spaces
  // accepted. Zero and negative answers put the whole deck into one piece.
  const Case cases[] = {
      {{QStringLiteral(""), QStringLiteral("abc"), QStringLiteral("3")}, 3},
      {{QStringLiteral("2.5")}, 2},
      {{QStringLiteral(" 3.5 ")}, 4},
      {{QStringLiteral("0")}, slides},
      {{QStringLiteral("-2")}, slides},
  };
  // Index 15 is " Custom", so the run asks for the interval.
  frequencyCombo(*window)->setCurrentIndex(15);
  for (const auto& c : cases) {
    TempDir out;
    services.shown.clear();
    fileList(*window)->clear();
    // Two copies of the same deck show that the question is asked only once per run.
    addRows({deck, deck});
    outputFolderEdit(*window)->setText(QString::fromStdString(out.path()));
    // Each std::nullopt in a list of inputs would stand for Cancel; these cases never cancel.
    services.inputs.assign(c.answers.begin(), c.answers.end());
    ASSERT_TRUE(runToEnd(*window));
    // Labels any failure with the final answer of the case, or "<cancel>" if there is none.
    SCOPED_TRACE(c.answers.back().value_or(QStringLiteral("<cancel>")).toStdString());
    int asked = 0;
    for (const auto& s : services.shown) {
      if (s.kind != QStringLiteral("input")) continue;
      // Asked again, the question first says what was wrong with the answer.
      if (asked == 0) {
        EXPECT_EQ(s.text, QStringLiteral("Enter every x page:"));
      } else {
        // The question asked for the Nth time quotes answer N-1, the one it refused.
        const QString previous = c.answers[static_cast<size_t>(asked - 1)].value_or(QString());
        EXPECT_EQ(s.text, (previous.isEmpty() ? QStringLiteral("An empty answer is not a number.")
                                              : QStringLiteral("\"%1\" is not a number.").arg(previous)) +
                              QStringLiteral("\r\n\r\nEnter every x page:"));
      }
      ++asked;
      EXPECT_EQ(s.defaultText, QStringLiteral("10"));
      EXPECT_EQ(s.title, QStringLiteral("Orvanta"));
    }
    EXPECT_EQ(asked, static_cast<int>(c.answers.size()));  // not again for the second file
    // Pieces per deck is ceil(slides / k), with k clamped to the deck. With 6 slides and an
    // interval of 4, (6 + 4 - 1) / 4 = 2; the zero and negative cases use k = slides and give 1.
    const int perDeck = (slides + std::min(c.interval, slides) - 1) / std::min(c.interval, slides);
    EXPECT_EQ(services.messages(), std::vector<QString>{doneBox(2 * perDeck, 2, out.path())});
    // The first piece shows the interval that was actually used.
    EXPECT_EQ(summarize(out.file("layouts-0001.pptx")).slides, std::min(c.interval, slides));
  }
}

TEST_F(Window, cancelAtTheCustomQuestionEndsTheRunBeforeAnythingIsCut) {
  TempDir out;
  addRows({corpus("poi/layouts.pptx")});
  frequencyCombo(*window)->setCurrentIndex(15);
  outputFolderEdit(*window)->setText(QString::fromStdString(out.path()));
  // "x" is refused, and the second question is cancelled.
  services.inputs = {QStringLiteral("x"), std::nullopt};
  ASSERT_TRUE(runToEnd(*window));
  ASSERT_EQ(services.shown.size(), 2u);  // the question twice, no "Done."
  EXPECT_EQ(services.shown[1].kind, QStringLiteral("input"));
  EXPECT_TRUE(fs::is_empty(out.path()));
  // After cancelling, the busy pointer, the Start button's caption and the Add button's enabled
  // state are all back as they were before the run.
  EXPECT_EQ(window->pointer(), Pointer::Default);
  EXPECT_EQ(startButton(*window)->text(), QStringLiteral("Start Splitting"));
  EXPECT_TRUE(addFilesButton(*window)->isEnabled());
}

TEST_F(Window, aMissingOutputFolderIsToldOnceAndNothingStarts) {
  TempDir out;
  addRows({corpus("poi/layouts.pptx"), corpus("pptxlib/test_slides.pptx")});
  // The folder named here is never created, so the path does not exist.
  outputFolderEdit(*window)->setText(QString::fromStdString(out.file("not-there")));
  editorRunning = true;  // not asked either: nothing would start
  ASSERT_TRUE(runToEnd(*window));
  ASSERT_EQ(services.shown.size(), 1u);
  EXPECT_EQ(services.shown[0].text,
            QStringLiteral("The output folder %1 does not exist.\r\n\r\nChoose another one under \"Save Results To "
                           "This Folder\"; nothing was split.")
                .arg(QString::fromStdString(out.file("not-there"))));
  EXPECT_EQ(services.shown[0].icon, Services::Icon::None);
  EXPECT_TRUE(fs::is_empty(out.path()));
}

TEST_F(Window, aDeckWithSeveralFailuresGivesOneBoxListingThem) {
  TempDir out;
  // Two slides whose XML is broken, between good ones.
  TestDeck deck = plainDeck(4);
  // Slide 2 is cut off mid-tag and slide 3 is not XML at all; slides 1 and 4 stay valid.
  deck.extraEntries["ppt/slides/slide2.xml"] = "<p:sld";
  deck.extraEntries["ppt/slides/slide3.xml"] = "not xml at all";
  const std::string damaged = out.file("Damaged.pptx");
  writeDeck(deck, damaged);
  // Pieces go into a subfolder so they are kept apart from the damaged source deck in the same
  // TempDir.
  fs::create_directory(out.file("pieces"));
  addRows({QString::fromStdString(damaged)});
  // With 4 slides, two of them broken, the expected 2 pieces mean index 0 cuts one slide per
  // piece.
  frequencyCombo(*window)->setCurrentIndex(0);
  outputFolderEdit(*window)->setText(QString::fromStdString(out.file("pieces")));
  ASSERT_TRUE(runToEnd(*window));
  const auto messages = services.messages();
  // One error box for the deck and then "Done."; the stream shows the first message if the count
  // is wrong.
  ASSERT_EQ(messages.size(), 2u) << (messages.empty() ? std::string() : messages[0].toStdString());
  EXPECT_EQ(services.shown[0].title, QStringLiteral("Application Error"));
  // Both slides are named in the one box, the request for a screenshot once.
  EXPECT_TRUE(messages[0].contains(QStringLiteral("slide2"))) << messages[0].toStdString();
  EXPECT_TRUE(messages[0].contains(QStringLiteral("slide3"))) << messages[0].toStdString();
  EXPECT_EQ(messages[0].count(QStringLiteral("screenshot")), 1) << messages[0].toStdString();
  // The good slides' pieces are written; the deck still counts as failed.
  EXPECT_EQ(messages[1], QString(doneBox(2, 1, out.file("pieces")) + QStringLiteral("\r\n1 deck failed.")));
  EXPECT_TRUE(fs::exists(out.file("pieces/Damaged-0001.pptx")));
}

TEST_F(Window, anAnswerTooLargeForThirtyTwoBitsIsReportedForEveryFile) {
  TempDir out;
  const QString deck = corpus("pptxlib/test_slides.pptx");
  addRows({deck, deck});
  frequencyCombo(*window)->setCurrentIndex(15);
  outputFolderEdit(*window)->setText(QString::fromStdString(out.path()));
  // Eleven nines is larger than 2147483647, the largest 32-bit signed integer.
  services.inputs = {QStringLiteral("99999999999")};
  ASSERT_TRUE(runToEnd(*window));
  auto messages = services.messages();
  ASSERT_EQ(messages.size(), 3u);
  // The overflow box is shown once for each of the two files, even though the question was asked
  // only once.
  for (int i : {0, 1}) {
    EXPECT_TRUE(
        messages[i].startsWith(QStringLiteral("Overflow\r\nin Orvanta11/7/2013.Form1.PushButton2_Click at line 138")))
        << messages[i].toStdString();
  }
  // Both decks are still cut, one piece each, after their overflow boxes.
  EXPECT_EQ(messages[2], doneBox(2, 2, out.path()));
  // Interval 0: one piece with every slide.
  EXPECT_EQ(summarize(out.file("test_slides-0001.pptx")).slides, summarize(deck.toStdString()).slides);
}

}  // namespace
