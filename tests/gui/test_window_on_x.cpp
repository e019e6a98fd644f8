// The window during a run on a real X server: it keeps answering, stops on
// request within a piece, closes only after asking, shows and ends the wait
// for a missing file, and gives one box for a damaged deck.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

#include "contrast.h"
#include "deck_builder.h"
#include "file_list.h"
#include "main_window.h"
#include "package_checks.h"
#include "qt_services.h"
#include "recording_host.h"
#include "scripted_services.h"
#include "termination_signals.h"
#include "window_controls.h"
#include "window_waits.h"

namespace fs = std::filesystem;
using namespace orvanta;
using namespace orvanta::testing;

namespace {

const QString kStop = QStringLiteral("Stop splitting?");

// "Done." and the pieces the run wrote from one deck into `folder`.
QString doneBox(int pieces, const std::string& folder) {
  return QStringLiteral("Done.\r\n\r\n%1 piece%2 written from 1 deck into %3.")
      .arg(pieces)
      .arg(QLatin1String(pieces == 1 ? "" : "s"))
      .arg(QString::fromStdString(folder));
}

// What a folder holds: the finished pieces and any temporary file left.
struct FolderState {
  int pieces = 0;
  std::vector<std::string> temporary;
};
// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

FolderState stateOf(const std::string& folder) {
  FolderState s;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.find(".orvanta-tmp-") != std::string::npos) {
      s.temporary.push_back(name);
    } else if (name.size() > 5 && name.compare(name.size() - 5, 5, ".pptx") == 0) {
      ++s.pieces;
    }
  }
  return s;
}

// Holds a run at one of its slides until released: a test acts "during the
// run" there, however fast or slow the machine cuts. The run calls the
// window's checkpoint after each slide it takes, on the run's thread; the
// checkpoint shares the latch's state, so a run that outlives the latch
// (released when it goes) finds it still there.
class RunLatch {
 public:
  RunLatch(MainWindow& window, int slide) : state_(std::make_shared<State>()) {
    window.setRunCheckpoint([state = state_, slide] {
      std::unique_lock<std::mutex> lock(state->mutex);
      if (++state->taken != slide) return;
      state->held = true;
      state->changed.notify_all();
      state->changed.wait(lock, [&] { return state->released; });
    });
  }
  // A test that ends early must not leave the run held.
  ~RunLatch() { release(); }
  RunLatch(const RunLatch&) = delete;
  RunLatch& operator=(const RunLatch&) = delete;
  // Waits (on the window's thread, its events running) until the run is held.
  bool waitUntilHeld() {
    const bool held = waitUntil([&] {
      const std::lock_guard<std::mutex> lock(state_->mutex);
      return state_->held;
    });
    if (!held) release();
    return held;
  }
  void release() {
    {
      const std::lock_guard<std::mutex> lock(state_->mutex);
      state_->released = true;
    }
    state_->changed.notify_all();
  }
  int taken() {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->taken;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int taken = 0;
    bool held = false;
    bool released = false;
  };
  std::shared_ptr<State> state_;
};

class OnX : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    delete longDeckDir;
    longDeckDir = nullptr;
  }
  // Written once per process, by the first test that cuts it: each test
  // runs in a process of its own under ctest, and most need no long deck.
  static std::string longDeck() {
    if (!longDeckDir) {
      longDeckDir = new TempDir;
      writeDeck(plainDeck(kLongSlides), longDeckDir->file("Long.pptx"));
    }
    return longDeckDir->file("Long.pptx");
  }

  void SetUp() override {
    window = std::make_unique<MainWindow>(services);
    window->setDice([] { return 1; });
    window->setEditorCheck([] { return false; });
    window->setSplashPause(0);
    window->load();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    fs::create_directory(out.file("pieces"));
    outputFolderEdit(*window)->setText(QString::fromStdString(pieces()));
    frequencyCombo(*window)->setCurrentIndex(0);  // every slide
  }
  std::string pieces() const { return out.file("pieces"); }
  void list(const std::vector<std::string>& paths) {
    for (const auto& p : paths) filelist::appendRow(fileList(*window), QString::fromStdString(p));
  }

  // Long enough that a run held at any slide a test names still has pieces
  // to write after it; the tests hold the run rather than race it.
  static constexpr int kLongSlides = 200;
  static inline TempDir* longDeckDir = nullptr;
  ScriptedServices services;
  std::unique_ptr<MainWindow> window;
  TempDir out;
};

// The run is held at its fifth slide by a latch this test controls: that the
// window then still handles a posted event, repaints and answers a close
// request shows the run works off the window's thread, whatever the load of
// the machine. How long the window's timer pauses during a run is a figure
// of bench/bench_window.cpp, not something a test can assert.
TEST_F(OnX, theWindowAnswersWhileTheRunIsHeldMidCut) {
  list({longDeck()});
  RunLatch latch(*window, 5);
  std::vector<int> values;
  QObject::connect(progressBar(*window), &QProgressBar::valueChanged, [&](int v) { values.push_back(v); });
  window->startSplitting();
  // The controls that would change the run are off, Start reads Stop.
  EXPECT_EQ(startButton(*window)->text(), QStringLiteral("Stop Splitting"));
  EXPECT_FALSE(addFilesButton(*window)->isEnabled());
  EXPECT_FALSE(clearButton(*window)->isEnabled());
  EXPECT_TRUE(startButton(*window)->isEnabled());
  ASSERT_TRUE(latch.waitUntilHeld());

  bool handled = false;
  QMetaObject::invokeMethod(
      window.get(), [&] { handled = true; }, Qt::QueuedConnection);
  EXPECT_TRUE(waitUntil([&] { return handled; }));

  PaintCounter paints;
  progressBar(*window)->installEventFilter(&paints);
  progressBar(*window)->update();
  EXPECT_TRUE(waitUntil([&] { return paints.count > 0; }));
  progressBar(*window)->removeEventFilter(&paints);

  services.answers = {Services::Answer::No};
  window->close();
  EXPECT_EQ(services.messages(), std::vector<QString>{kStop});
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->running());
  EXPECT_EQ(latch.taken(), 5) << "the run went on past the latch";

  latch.release();
  ASSERT_TRUE(waitUntil([&] { return !window->running(); }));
  EXPECT_EQ(stateOf(pieces()).pieces, kLongSlides);
  EXPECT_EQ(services.messages(), (std::vector<QString>{kStop, doneBox(kLongSlides, pieces())}));
  EXPECT_GT(values.size(), 3u);
  EXPECT_EQ(startButton(*window)->text(), QStringLiteral("Start Splitting"));
  EXPECT_TRUE(addFilesButton(*window)->isEnabled());
}

TEST_F(OnX, stopEndsTheRunWithinAPieceAndLeavesNoTemporaryFile) {
  list({longDeck(), longDeck()});
  {
    RunLatch latch(*window, 20);
    window->startSplitting();
    ASSERT_TRUE(latch.waitUntilHeld());
    services.answers = {Services::Answer::Yes};
    QTest::mouseClick(startButton(*window), Qt::LeftButton);
  }
  const int atStop = 20;
  ASSERT_TRUE(waitUntil([&] { return !window->running(); }));
  const FolderState after = stateOf(pieces());
  EXPECT_TRUE(after.temporary.empty()) << after.temporary.front();
  // The pieces of the slides taken before Stop was answered are finished,
  // nothing after them: the run stops at the next slide.
  EXPECT_GE(after.pieces, atStop - 1);
  EXPECT_LE(after.pieces, atStop);
  for (int i = 1; i <= after.pieces; i += after.pieces / 5 + 1) {
    char name[32];
    std::snprintf(name, sizeof name, "/Long-%04d.pptx", i);
    EXPECT_TRUE(checkPackage(pieces() + name).empty()) << name;
  }
  ASSERT_EQ(services.shown.size(), 2u);
  EXPECT_EQ(services.shown[0].text, kStop);
  EXPECT_TRUE(services.shown[1].text.startsWith(QStringLiteral("Splitting stopped.\r\n\r\n")));
  EXPECT_EQ(filelist::rowCount(fileList(*window)), 2);  // the list is unchanged
  EXPECT_EQ(progressBar(*window)->value(), 0);

  // No at the question lets the run go on to its end.
  services.shown.clear();
  services.answers = {Services::Answer::No};
  fileList(*window)->clear();
  list({longDeck()});
  {
    RunLatch latch(*window, 5);
    window->startSplitting();
    ASSERT_TRUE(latch.waitUntilHeld());
    QTest::keyClick(window.get(), Qt::Key_Escape);
  }
  ASSERT_TRUE(waitUntil([&] { return !window->running(); }));
  ASSERT_EQ(services.messages().size(), 2u);
  EXPECT_EQ(services.messages()[0], kStop);
  EXPECT_EQ(services.messages()[1], doneBox(kLongSlides, pieces()));
  EXPECT_EQ(stateOf(pieces()).pieces, kLongSlides);
}

TEST_F(OnX, aCloseRequestDuringARunAsksThenStopsAndCloses) {
  list({longDeck()});
  RunLatch latch(*window, 10);
  window->startSplitting();
  ASSERT_TRUE(latch.waitUntilHeld());
  services.answers = {Services::Answer::No};
  window->close();
  EXPECT_TRUE(window->isVisible());  // "No": the run and the window go on
  EXPECT_TRUE(window->running());
  services.answers = {Services::Answer::Yes};
  window->close();
  latch.release();
  ASSERT_TRUE(waitUntil([&] { return !window->running(); }));
  EXPECT_FALSE(window->isVisible());
  const FolderState after = stateOf(pieces());
  EXPECT_TRUE(after.temporary.empty());
  EXPECT_LE(after.pieces, 10);
  // Two questions and nothing after them: the program is ending.
  EXPECT_EQ(services.messages(), (std::vector<QString>{kStop, kStop}));
}

TEST_F(OnX, theWaitForAMissingFileShowsOnTheBarAndEndsOnStop) {
  const std::string missing = out.file("Quartely.pptx");
  writeDeck(plainDeck(2), out.file("Next.pptx"));
  list({missing, out.file("Next.pptx")});
  window->startSplitting();
  ASSERT_TRUE(
      waitUntil([&] { return progressBar(*window)->text() == QStringLiteral("Waiting for Quartely.pptx..."); }, 10000))
      << progressBar(*window)->text().toStdString();
  // "Skip This File" skips the missing file; the run goes on with the next.
  services.answers = {Services::Answer::Skip};
  QTest::mouseClick(startButton(*window), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !window->running(); }, 10000));
  ASSERT_EQ(services.messages().size(), 2u);
  EXPECT_TRUE(services.messages()[0].startsWith(kStop + QStringLiteral("\r\n\r\nQuartely.pptx is not there.")));
  EXPECT_EQ(services.messages()[1],
            doneBox(2, pieces()) + QStringLiteral("\r\n1 deck failed.\r\n\r\nQuartely.pptx: not found, not split (%1)")
                                       .arg(QString::fromStdString(missing)));
  EXPECT_EQ(services.shown[0].buttons, Services::Buttons::StopSkipWait);
  EXPECT_TRUE(fs::exists(pieces() + "/Next-0001.pptx"));
  EXPECT_NE(progressBar(*window)->text(), QStringLiteral("Waiting for Quartely.pptx..."));

  // "Stop Splitting" stops the run there.
  services.shown.clear();
  fs::remove_all(pieces());
  fs::create_directory(pieces());
  services.answers = {Services::Answer::Stop};
  window->startSplitting();
  ASSERT_TRUE(
      waitUntil([&] { return progressBar(*window)->text() == QStringLiteral("Waiting for Quartely.pptx..."); }, 10000));
  QTest::keyClick(window.get(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !window->running(); }, 10000));
  ASSERT_EQ(services.messages().size(), 2u);
  EXPECT_TRUE(services.messages()[1].startsWith(QStringLiteral("Splitting stopped.\r\n\r\nNo pieces written")));
  EXPECT_TRUE(services.messages()[1].contains(QStringLiteral("\r\n\r\nQuartely.pptx: not found")));
  EXPECT_TRUE(fs::is_empty(pieces()));
}

TEST_F(OnX, cancelAtTheCustomQuestionEndsTheRun) {
  list({longDeck()});
  frequencyCombo(*window)->setCurrentIndex(15);
  services.inputs = {std::nullopt};
  window->startSplitting();
  ASSERT_TRUE(waitUntil([&] { return !window->running(); }, 10000));
  ASSERT_EQ(services.shown.size(), 1u);
  EXPECT_EQ(services.shown[0].kind, QStringLiteral("input"));
  EXPECT_TRUE(fs::is_empty(pieces()));
}

TEST_F(OnX, aTerminatingSignalStopsTheRunWithoutABoxAndLeavesNoTemporaryFile) {
  int endedBy = 0;
  window->setSignalEnd([&](int sig) { endedBy = sig; });
  bool seen = false;
  TerminationSignals terminationSignals([&](int sig) {
    seen = true;
    window->stopForSignal(sig);
  });
  list({longDeck()});
  RunLatch latch(*window, 10);
  window->startSplitting();
  ASSERT_TRUE(latch.waitUntilHeld());
  std::raise(SIGTERM);
  // The window's thread hears of the signal through its event loop.
  ASSERT_TRUE(waitUntil([&] { return seen; }));
  latch.release();
  ASSERT_TRUE(waitUntil([&] { return !window->running(); }));
  EXPECT_EQ(endedBy, SIGTERM);
  EXPECT_TRUE(services.shown.empty());
  const FolderState after = stateOf(pieces());
  EXPECT_TRUE(after.temporary.empty());
  EXPECT_LE(after.pieces, 10);
}

// The real dialogs: every box that comes up is counted and answered.
TEST_F(OnX, aListWithOneDamagedDeckGivesOneBoxForIt) {
  QtServices real(window.get());
  MainWindow shown(real);
  shown.setDice([] { return 1; });
  shown.setEditorCheck([] { return false; });
  shown.setSplashPause(0);
  shown.load();
  shown.show();
  TestDeck damaged = plainDeck(4);
  damaged.extraEntries["ppt/slides/slide2.xml"] = "<p:sld";
  damaged.extraEntries["ppt/slides/slide3.xml"] = "not xml at all";
  writeDeck(damaged, out.file("Damaged.pptx"));
  writeDeck(plainDeck(3), out.file("Good.pptx"));
  filelist::appendRow(fileList(shown), QString::fromStdString(out.file("Good.pptx")));
  filelist::appendRow(fileList(shown), QString::fromStdString(out.file("Damaged.pptx")));
  outputFolderEdit(shown)->setText(QString::fromStdString(pieces()));
  QStringList boxes;
  QTimer answerer;
  answerer.setInterval(20);
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    boxes << box->windowTitle() + QLatin1Char('|') + box->text();
    box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
  });
  answerer.start();
  shown.startSplitting();
  ASSERT_TRUE(waitUntil([&] { return !shown.running() && QApplication::activeModalWidget() == nullptr; }));
  ASSERT_EQ(boxes.size(), 2) << boxes.join(QStringLiteral("\n---\n")).toStdString();
  EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Application Error|Damaged.pptx: "))) << boxes[0].toStdString();
  EXPECT_TRUE(boxes[1].startsWith(QStringLiteral("Orvanta|Done.\n\n"))) << boxes[1].toStdString();
}

// The real wait question: three buttons named for what they do, Esc keeps
// waiting, "Skip This File" goes on without the file.
TEST_F(OnX, theWaitQuestionNamesItsButtonsAndEscKeepsWaiting) {
  QtServices real(window.get());
  MainWindow shown(real);
  shown.setDice([] { return 1; });
  shown.setEditorCheck([] { return false; });
  shown.setSplashPause(0);
  shown.load();
  shown.show();
  filelist::appendRow(fileList(shown), QString::fromStdString(out.file("Missing.pptx")));
  outputFolderEdit(shown)->setText(QString::fromStdString(pieces()));
  QStringList buttons, texts;
  int boxes = 0;
  QTimer answerer;
  answerer.setInterval(20);
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    texts << box->text();
    if (++boxes == 1) {
      for (QAbstractButton* b : box->buttons()) buttons << b->text();
      QTest::keyClick(box, Qt::Key_Escape);
    } else if (boxes == 2) {
      for (QAbstractButton* b : box->buttons())
        if (b->text() == QStringLiteral("Skip This File")) b->click();
    } else {
      box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
    }
  });
  answerer.start();
  shown.startSplitting();
  const QString waiting = QStringLiteral("Waiting for Missing.pptx...");
  ASSERT_TRUE(waitUntil([&] { return progressBar(shown)->text() == waiting; }, 10000));
  shown.requestStop();
  ASSERT_EQ(boxes, 1);
  buttons.sort();
  EXPECT_EQ(buttons, (QStringList{QStringLiteral("Keep Waiting"), QStringLiteral("Skip This File"),
                                  QStringLiteral("Stop Splitting")}));
  // Esc kept the run waiting.
  QTest::qWait(300);
  EXPECT_TRUE(shown.running());
  EXPECT_EQ(progressBar(shown)->text(), waiting);
  shown.requestStop();
  ASSERT_TRUE(waitUntil([&] { return !shown.running() && QApplication::activeModalWidget() == nullptr; }));
  ASSERT_EQ(boxes, 3) << texts.join(QStringLiteral("\n---\n")).toStdString();
  EXPECT_TRUE(texts[2].startsWith(QStringLiteral("Done.\n\nNo pieces written into "))) << texts[2].toStdString();
  EXPECT_TRUE(texts[2].contains(QStringLiteral("Missing.pptx: not found, not split"))) << texts[2].toStdString();
}

// The program itself under GTK's dark Adwaita, through Qt's gtk3 platform
// theme, on this X server: every button caption and frame caption reads.
TEST_F(OnX, theProgramUnderAdwaitaDarkKeepsItsCaptionsReadable) {
  const QString gtkTheme =
      QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes/libqgtk3.so");
  if (!QFileInfo::exists(gtkTheme)) {
    GTEST_SKIP() << "no gtk3 platform theme: install qt6-gtk-platformtheme";
  }
  // Our own window has the program's size and place; it steps aside.
  const QRect place = window->geometry();
  window->hide();
  QScreen* screen = QGuiApplication::primaryScreen();
  TempDir config;
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("gtk3"));
  env.insert(QStringLiteral("GTK_THEME"), QStringLiteral("Adwaita:dark"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(config.path()));
  program.setProcessEnvironment(env);
  program.start(QStringLiteral(ORVANTA_PROGRAM), {});
  ASSERT_TRUE(program.waitForStarted());
  auto at = [&](QWidget* w, QRect inner) { return inner.translated(w->mapTo(window.get(), QPoint(0, 0))); };
  const QRect listArea = at(fileList(*window), QRect(QPoint(4, 40), QSize(200, 40)));
  const QRect frameArea = at(outputFrame(*window), QRect(QPoint(2, 2), QSize(8, outputFrame(*window)->height() - 4)));
  // Up once the splash is gone: the designed white frame beside the
  // theme's dark list.
  QImage shot;
  const bool dark = waitUntil(
      [&] {
        shot = screen->grabWindow(0, place.x(), place.y(), place.width(), place.height()).toImage();
        return luminance(commonestColour(shot, frameArea)) > 0.8 && luminance(commonestColour(shot, listArea)) < 0.1;
      },
      20000);
  if (!dark) {
    program.kill();
    program.waitForFinished();
    GTEST_SKIP() << "no dark list: the gtk3 platform theme (qt6-gtk-platformtheme) did not take";
  }
  QTest::qWait(500);
  shot = screen->grabWindow(0, place.x(), place.y(), place.width(), place.height()).toImage();
  for (QPushButton* b : window->findChildren<QPushButton*>()) {
    const QRect r = b->rect();
    const double c = textContrast(shot, at(b, QRect(r.width() / 5, r.height() / 4, r.width() * 3 / 5, r.height() / 2)));
    EXPECT_GE(c, 4.5) << b->objectName().toStdString();
  }
  for (QGroupBox* f : {frequencyFrame(*window), outputFrame(*window)}) {
    const double c = textContrast(shot, at(f, QRect(2, 0, f->width() / 2, f->fontMetrics().height())));
    EXPECT_GE(c, 4.5) << f->objectName().toStdString();
  }
  program.terminate();
  if (!program.waitForFinished(10000)) program.kill();
}

}  // namespace
