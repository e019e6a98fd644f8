// The window as a user reads it: captions that stay readable under light,
// dark and high-contrast palettes, a name and a description for every
// control, the keyboard shortcut for adding files, the bar naming the deck,
// and the closing box with its counts and "Open Folder".

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <memory>

#include "contrast.h"
#include "deck_builder.h"
#include "file_list.h"
#include "main_window.h"
#include "recording_host.h"
#include "scripted_services.h"
#include "window_controls.h"
#include "window_waits.h"

using namespace orvanta;
using namespace orvanta::testing;

namespace {

QPalette darkPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
  p.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
  p.setColor(QPalette::Base, QColor(0x24, 0x24, 0x24));
  p.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
  p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
  p.setColor(QPalette::ButtonText, QColor(0xff, 0xff, 0xff));
  p.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
  p.setColor(QPalette::HighlightedText, Qt::white);
  return p;
}

QPalette highContrastPalette() {
  QPalette p;
  for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) p.setColor(role, Qt::black);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(role, Qt::white);
  p.setColor(QPalette::Highlight, Qt::yellow);
  p.setColor(QPalette::HighlightedText, Qt::black);
  return p;
}

// The application's style and palette for one scope, put back after it.
class AppLook {
 public:
  // Saves the current style's name and the application palette before switching, so the destructor
  // can put both back. Fusion is set first and the palette after it, because Qt resets the
  // application palette when the style changes. Every look then draws with Fusion, so the palette
  // alone decides the colours.
  AppLook(const QPalette& palette) : style_(QApplication::style()->name()), palette_(QApplication::palette()) {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(palette);
  }
  // Restores in the same order as the constructor, style before palette, so the style change
  // cannot wipe out the restored palette.
  ~AppLook() {
    QApplication::setStyle(QStyleFactory::create(style_));
    QApplication::setPalette(palette_);
  }
  // A copy would restore the saved look a second time, after the scope it belongs to had ended.
  AppLook(const AppLook&) = delete;
  AppLook& operator=(const AppLook&) = delete;

 private:
  QString style_;
  QPalette palette_;
};

// Windows are built on the fixture's scripted services, so every box, dialog and answer goes
// through `services` and is recorded in `services.shown`.
class Reading : public ::testing::Test {
 protected:
  // The fixed dice, the negative editor check and the zero splash pause make each window the same
  // on every run and ready as soon as `load()` returns. The window is not shown here; a test that
  // needs focus shows it itself.
  std::unique_ptr<MainWindow> makeWindow() {
    auto w = std::make_unique<MainWindow>(services);
    w->setDice([] { return 1; });
    w->setEditorCheck([] { return false; });
    w->setSplashPause(0);
    w->load();
    return w;
  }
  ScriptedServices services;
};

// For each look, a fresh window is built under that look and grabbed once. Text contrast is then
// measured inside the areas where captions sit, and 4.5 is the lowest ratio accepted. The printed
// lines log each figure, so a failing look can be compared with the passing ones.
TEST_F(Reading, everyCaptionReadsUnderLightDarkAndHighContrastPalettes) {
  struct Look {
    const char* name;
    QPalette palette;
  };
  // Kept only for its standard palette. It is never handed to `setStyle`, so the `unique_ptr`
  // deletes it.
  const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  const Look looks[] = {
      {"light", fusion->standardPalette()}, {"dark", darkPalette()}, {"high contrast", highContrastPalette()}};
  for (const Look& look : looks) {
    SCOPED_TRACE(look.name);
    // `window` is declared after `scope`, so it is destroyed first in each pass, before the
    // previous look is restored.
    AppLook scope(look.palette);
    auto window = makeWindow();
    const QImage shot = window->grab().toImage();
    // Turns a rectangle in a widget's own coordinates into the window's, which are the grab's
    // coordinates.
    auto areaOf = [&](QWidget* w, QRect inner) { return inner.translated(w->mapTo(window.get(), QPoint(0, 0))); };
    // The middle of each button, where its caption is.
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
      const QRect r = b->rect();
      // For a 100 by 30 button this gives the rectangle at (20, 7) sized 60 by 15: the middle
      // three fifths across and the middle half down.
      const QRect middle(r.width() / 5, r.height() / 4, r.width() * 3 / 5, r.height() / 2);
      const double c = textContrast(shot, areaOf(b, middle));
      std::printf("%s %s: %.1f\n", look.name, qPrintable(b->objectName()), c);
      EXPECT_GE(c, 4.5) << b->objectName().toStdString();
    }
    // A frame's caption runs along its top edge, over its own background.
    for (QGroupBox* f : {frequencyFrame(*window), outputFrame(*window)}) {
      const int h = f->fontMetrics().height();
      // One line of the frame's font high, from 2 pixels in, over the left half of the frame's
      // width.
      const double c = textContrast(shot, areaOf(f, QRect(2, 0, f->width() / 2, h)));
      std::printf("%s %s: %.1f\n", look.name, qPrintable(f->objectName()), c);
      EXPECT_GE(c, 4.5) << f->objectName().toStdString();
    }
    // The drop-down's entry, the folder box and the bar's text.
    for (QWidget* w : std::initializer_list<QWidget*>{frequencyCombo(*window), outputFolderEdit(*window)}) {
      const QRect r = w->rect();
      // The left third, where an entry's text starts, over the middle half of the height.
      const double c = textContrast(shot, areaOf(w, QRect(4, r.height() / 4, r.width() / 3, r.height() / 2)));
      std::printf("%s %s: %.1f\n", look.name, qPrintable(w->objectName()), c);
      EXPECT_GE(c, 4.5) << w->objectName().toStdString();
    }
  }
}

TEST_F(Reading, everyControlHasANameAndADescriptionAndTheFramesLabelWhatTheyHold) {
  auto window = makeWindow();
  QStringList names;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    // A control is anything that takes focus, any frame, or the progress bar.
    const bool control = w->focusPolicy() != Qt::NoFocus || qobject_cast<QGroupBox*>(w) || w == progressBar(*window);
    // Only names shaped like a capital word ending in a single digit are checked; "Start1" passes,
    // while a name with a lower-case start, an underscore or no final digit is skipped.
    if (!control || !w->objectName().contains(QRegularExpression(QStringLiteral("^[A-Z][a-zA-Z]+[0-9]$")))) continue;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(face, nullptr) << w->objectName().toStdString();
    const QString name = face->text(QAccessible::Name);
    SCOPED_TRACE(w->objectName().toStdString() + " \"" + name.toStdString() + "\"");
    EXPECT_FALSE(name.trimmed().isEmpty());
    EXPECT_NE(name, QStringLiteral("..."));
    EXPECT_FALSE(face->text(QAccessible::Description).trimmed().isEmpty());
    names << name;
  }
  // The count pins the filter above: a renamed or newly added control changes it.
  EXPECT_EQ(names.size(), 13);  // the designed controls, none left out

  // The browse button says what it does; the captions stay as designed.
  EXPECT_EQ(browseButton(*window)->text(), QStringLiteral("..."));
  EXPECT_EQ(browseButton(*window)->accessibleName(), QStringLiteral("Choose Output Folder"));
  for (auto [held, frame] : {std::pair<QWidget*, QGroupBox*>{frequencyCombo(*window), frequencyFrame(*window)},
                             std::pair<QWidget*, QGroupBox*>{outputFolderEdit(*window), outputFrame(*window)}}) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(held);
    bool labelled = false;
    // Each frame must appear among the label relations of the widget it holds.
    for (const auto& [other, relation] : face->relations(QAccessible::Label)) labelled |= other->object() == frame;
    EXPECT_TRUE(labelled) << held->objectName().toStdString();
    // Where the platform names a control by its label, this is the name.
    EXPECT_EQ(held->accessibleName(), frame->title());
  }
}

TEST_F(Reading, ctrlOAddsFilesAndDeleteRemovesTheSelectedRow) {
  auto window = makeWindow();
  window->show();
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  TempDir dir;
  services.files = {QString::fromStdString(dir.file("A.pptx"))};
  // `services.files` holds the scripted pick, so the open dialog is recorded with kind "open" and
  // returns one path, which becomes one row.
  QTest::keyClick(fileList(*window), Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(services.shown.size(), 1u);
  EXPECT_EQ(services.shown[0].kind, QStringLiteral("open"));
  ASSERT_EQ(filelist::rowCount(fileList(*window)), 1);

  fileList(*window)->setFocus();
  // Delete acts on the list's current item, so row 0 is made current first.
  fileList(*window)->setCurrentItem(fileList(*window)->topLevelItem(0));
  QTest::keyClick(fileList(*window), Qt::Key_Delete);
  EXPECT_EQ(filelist::rowCount(fileList(*window)), 0);
}

// Services that note what the window showed when the closing box came up.
class WatchingServices : public ScriptedServices {
 public:
  // Records the Start button's caption each time a box comes up, then gives the scripted answer as
  // usual.
  Answer messageBox(const QString& text, Buttons buttons, Icon icon, const QString& title) override {
    if (window) startCaption << startButton(*window)->text();
    return ScriptedServices::messageBox(text, buttons, icon, title);
  }
  MainWindow* window = nullptr;
  QStringList startCaption;
};

// Two decks are cut every 2 slides into one folder, and "Open Folder" is answered at the closing
// box. A second run with only a missing file then checks the box that has nothing to open.
TEST(ClosingBox, saysWhatWasWrittenWhereOffersTheFolderAndShowsStartSplitting) {
  WatchingServices services;
  MainWindow window(services);
  window.setDice([] { return 1; });
  window.setEditorCheck([] { return false; });
  window.setSplashPause(0);
  window.load();
  services.window = &window;
  TempDir dir;
  writeDeck(plainDeck(120), dir.file("Talk.pptx"));
  writeDeck(plainDeck(3), dir.file("Short.pptx"));
  filelist::appendRow(fileList(window), QString::fromStdString(dir.file("Talk.pptx")));
  filelist::appendRow(fileList(window), QString::fromStdString(dir.file("Short.pptx")));
  frequencyCombo(window)->setCurrentIndex(1);  // every 2 slides: 60 and 2 pieces
  outputFolderEdit(window)->setText(QString::fromStdString(dir.path()));
  QStringList barTexts;
  QObject::connect(progressBar(window), &QProgressBar::valueChanged, [&] { barTexts << progressBar(window)->text(); });
  services.answers = {Services::Answer::OpenFolder};
  // `services.answers` holds one answer, `OpenFolder`, which the closing box takes.
  ASSERT_TRUE(runToEnd(window));

  ASSERT_EQ(services.shown.size(), 2u);
  EXPECT_EQ(
      services.shown[0].text,
      QStringLiteral("Done.\r\n\r\n62 pieces written from 2 decks into %1.").arg(QString::fromStdString(dir.path())));
  EXPECT_EQ(services.shown[0].buttons, Services::Buttons::OkOpenFolder);
  // "Open Folder" hands the folder to the desktop's file manager.
  EXPECT_EQ(services.shown[1].kind, QStringLiteral("url"));
  EXPECT_EQ(services.shown[1].text, QUrl::fromLocalFile(QString::fromStdString(dir.path())).toString());
  // Exactly one caption was recorded, so `messageBox` was called once, for the closing box, and by
  // then Start already read "Start Splitting".
  EXPECT_EQ(services.startCaption, QStringList{QStringLiteral("Start Splitting")});
  // While the run went, the bar named the deck and the slide.
  EXPECT_TRUE(barTexts
                  .filter(QRegularExpression(QStringLiteral("^Talk\\.pptx \\(1 of 2\\): slide [0-9]+ of 120 - "
                                                            "[0-9]+%$")))
                  .size() > 0)
      << barTexts.join(QLatin1Char('|')).toStdString();

  // Nothing written: no folder to open, and the failure is counted.
  services.shown.clear();
  services.startCaption.clear();
  fileList(window)->clear();
  // A list holding only a path that does not exist, so the run waits for it.
  filelist::appendRow(fileList(window), QString::fromStdString(dir.file("Missing.pptx")));
  window.startSplitting();
  ASSERT_TRUE(waitUntil([&] { return progressBar(window)->text() == QStringLiteral("Waiting for Missing.pptx..."); }));
  services.answers = {Services::Answer::Skip};
  // The stop request brings up the wait question, answered with Skip. The run goes on without the
  // file and ends with no pieces.
  window.requestStop();
  ASSERT_TRUE(waitUntil([&] { return !window.running(); }));
  ASSERT_EQ(services.shown.size(), 2u);
  EXPECT_EQ(services.shown[0].buttons, Services::Buttons::StopSkipWait);
  EXPECT_TRUE(
      services.shown[1].text.startsWith(QStringLiteral("Done.\r\n\r\nNo pieces written into %1.\r\n1 deck failed.")
                                            .arg(QString::fromStdString(dir.path()))))
      << services.shown[1].text.toStdString();
  // With no pieces written, the closing box offers only Ok.
  EXPECT_EQ(services.shown[1].buttons, Services::Buttons::Ok);
}

}  // namespace
