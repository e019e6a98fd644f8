// Start-up as a whole: settings, the splash, the skin, the pointer, and the
// window's own buttons.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "main_window.h"
#include "recording_host.h"
#include "scripted_services.h"
#include "settings.h"
#include "splash.h"
#include "window_controls.h"
#include "window_utils.h"

namespace fs = std::filesystem;
using namespace orvanta;
using namespace orvanta::testing;

namespace {

// Tests of start-up: settings stored in an INI file, the splash picture, the skin file, the hand
// and busy pointers, the window's own Browse and Help buttons, the rare home page, and the
// window_utils helpers. The Startup fixture deletes the INI file before each test and points the
// program folder at a TempDir. Its load() builds and loads a window with a chosen dice roll, a
// short splash pause and no running editor. Windows loaded one after another in the same test
// share the INI file, which is how remembered choices are checked. TemporaryHome swaps HOME and
// XDG_CONFIG_HOME for its own lifetime so desktop-folder results can be stated exactly.
QString configFile() { return qEnvironmentVariable("ORVANTA_TEST_CONFIG_DIR") + QStringLiteral("/Calverine.ini"); }

// A home folder of the test's own, with or without a desktop folder in it,
// so that the expected default output folder can be stated outright.
class TemporaryHome {
 public:
  // The old values are read in the initializer, before the constructor body overwrites them.
  explicit TemporaryHome(bool withDesktop) : saved_{qgetenv("HOME"), qgetenv("XDG_CONFIG_HOME")} {
    if (withDesktop) fs::create_directory(fs::path(home_.path()) / "Desktop");
    qputenv("HOME", QByteArray::fromStdString(home_.path()));
    // No user-dirs.dirs here: the desktop is the standard "Desktop".
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home_.file(".config")));
  }
  ~TemporaryHome() {
    // Both variables are put back when the object goes out of scope, so other tests see the real
    // home again.
    restore("HOME", saved_[0]);
    restore("XDG_CONFIG_HOME", saved_[1]);
  }
  // Copying is disabled so the saved values are restored only once.
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;
  QString path() const { return QString::fromStdString(home_.path()); }

 private:
  static void restore(const char* name, const QByteArray& value) {
    // qgetenv returns a null QByteArray for a variable that was not set, so null means unset the
    // variable, while an empty but non-null value is put back as empty.
    if (value.isNull()) {
      qunsetenv(name);
    } else {
      qputenv(name, value);
    }
  }
  TempDir home_;
  QByteArray saved_[2];
};

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    // Deleting the INI file makes every test a first start.
    QFile::remove(configFile());
    folder = QString::fromStdString(dir.path());
  }
  // A default roll of 50 is not 7, so no home page is opened unless a test asks for it.
  std::unique_ptr<MainWindow> load(int dice = 50) {
    auto f = std::make_unique<MainWindow>(services);
    f->setProgramFolder(folder);
    f->setDice([dice] { return dice; });
    f->setSplashPause(0.05);
    f->setEditorCheck([] { return false; });
    f->load();
    return f;
  }
  // Writes a w by h PNG under the program folder, creating its parent folders first.
  void writePicture(const std::string& rel, int w, int h) {
    fs::create_directories((fs::path(dir.path()) / rel).parent_path());
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    img.save(QString::fromStdString((fs::path(dir.path()) / rel).string()), "PNG");
  }

  TempDir dir;
  QString folder;
  ScriptedServices services;
};

TEST_F(Startup, firstStartShowsTheDesktopFolderAndRemembersEveryChange) {
  TemporaryHome home(true);
  auto window = load();
  // On first start the output folder is the desktop with a trailing separator, and it is saved
  // under Text1 at once.
  EXPECT_EQ(outputFolderEdit(*window)->text(), home.path() + QStringLiteral("/Desktop/"));
  EXPECT_EQ(settings::Read(QStringLiteral("Text1"), QStringLiteral("none")), outputFolderEdit(*window)->text());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Orvanta"));
  EXPECT_EQ(frequencyCombo(*window)->currentText(), QStringLiteral(" Split every 3 slides"));
  EXPECT_TRUE(services.shown.empty());  // no home page, no editor message

  // The typed "x" is saved by the time the window is destroyed, so the next load shows it.
  QTest::keyClicks(outputFolderEdit(*window), QStringLiteral("x"));
  window.reset();
  auto again = load();
  EXPECT_EQ(outputFolderEdit(*again)->text(), home.path() + QStringLiteral("/Desktop/x"));
  // The store is an INI file, section [Orvanta].
  QSettings ini(configFile(), QSettings::IniFormat);
  EXPECT_EQ(ini.value(QStringLiteral("Orvanta/Text1")).toString(), outputFolderEdit(*again)->text());
}

TEST_F(Startup, theBrowseButtonAddsOneSeparatorAndCancelChangesNothing) {
  auto window = load();
  // "/srv/out" gains one "/", "/" already ends in one and stays as it is, and the empty string is
  // Cancel, which keeps the last value.
  services.folders = {QStringLiteral("/srv/out"), QStringLiteral("/"), QString()};
  window->chooseOutputFolder();
  EXPECT_EQ(outputFolderEdit(*window)->text(), QStringLiteral("/srv/out/"));
  window->chooseOutputFolder();
  EXPECT_EQ(outputFolderEdit(*window)->text(), QStringLiteral("/"));
  window->chooseOutputFolder();
  EXPECT_EQ(outputFolderEdit(*window)->text(), QStringLiteral("/"));
  // The chosen folder is also stored in the settings.
  EXPECT_EQ(settings::Read(QStringLiteral("Text1"), {}), QStringLiteral("/"));
  EXPECT_EQ(services.shown[0].text, QStringLiteral("Please select folder:"));
}

TEST_F(Startup, helpShowsThreeLinesWithTheContactPage) {
  auto window = load();
  window->showHelp();
  ASSERT_EQ(services.shown.size(), 1u);
  // The two line breaks here are "\r\r", not the "\r\n" pairs used by the run's boxes.
  EXPECT_EQ(services.shown[0].text,
            QStringLiteral("The font size and style in the created split files may vary from the "
                           "original.\r\rQuestions? Please contact Team Calverine at ") +
                MainWindow::kContactPage);
  EXPECT_EQ(services.shown[0].title, QStringLiteral("Orvanta"));
}

TEST_F(Startup, theHomePageOpensOnlyOnTheLuckyNumber) {
  // Rolls of 6 and 8 open nothing; only 7 opens the home page.
  load(6);
  load(8);
  EXPECT_TRUE(services.shown.empty());
  load(7);
  ASSERT_EQ(services.shown.size(), 1u);
  EXPECT_EQ(services.shown[0].kind, QStringLiteral("url"));
  EXPECT_EQ(services.shown[0].text, MainWindow::kHomePage);
}

TEST_F(Startup, theSplashShowsTheFirstListedPictureAndRemembersTheChoice) {
  writePicture("Splash/picture.png", 300, 200);
  // A hidden file and a folder named like a picture are both passed over in favour of picture.png.
  std::ofstream((fs::path(dir.path()) / "Splash" / ".hidden.png").string()) << "x";
  fs::create_directories(fs::path(dir.path()) / "Splash" / "folder.png");
  bool sawIt = false;
  // Looked for at every turn of the event loop until it shows, rather than
  // after a fixed time that a busy machine could let the pause outlast.
  auto look = std::make_shared<std::function<void()>>();
  *look = [&, look] {
    Splash* s = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == QStringLiteral("Splash") && w->isVisible()) s = static_cast<Splash*>(w);
    }
    if (s == nullptr) {
      QTimer::singleShot(0, *look);
      return;
    }
    sawIt = true;
    // The splash is the picture plus a strip 300 twips tall below it, so 300 by 200 pixels plus
    // the strip.
    const int strip = s->twipsY(300);
    EXPECT_EQ(s->size(), QSize(300, 200 + strip));
    // The check box is 375 twips tall and sits 20 twips above the splash's bottom edge.
    EXPECT_EQ(s->hideNextTimeBox->geometry().top(), 200 + strip - s->twipsY(375) - s->twipsY(20));
    EXPECT_EQ(s->hideNextTimeBox->text(), QStringLiteral("Hide this at next startup"));
    EXPECT_TRUE(s->windowFlags() & Qt::FramelessWindowHint);
    // The right and bottom edges are 10 twips thick, lying along the window's right and bottom
    // sides.
    EXPECT_EQ(s->rightEdge->geometry().left(), 300 - s->twipsX(10));
    EXPECT_EQ(s->bottomEdge->geometry().top(), 200 + strip - s->twipsY(10));
    QTest::mouseClick(s->hideNextTimeBox, Qt::LeftButton);  // ticking does not close it
    EXPECT_TRUE(s->isVisible());
  };
  QTimer::singleShot(0, *look);
  auto window = load();
  *look = [] {};
  QCoreApplication::processEvents();  // a look still queued runs now, while its locals live
  EXPECT_TRUE(sawIt);
  EXPECT_FALSE(window->splash()->isVisible());
  EXPECT_TRUE(window->splash()->shownPicture().endsWith(QStringLiteral("/Splash/picture.png")));
  // Ticking the box stores ShowAgain as "1", which the next load reads as hide.
  EXPECT_EQ(settings::Read(QStringLiteral("ShowAgain"), {}), QStringLiteral("1"));

  auto next = load();
  EXPECT_TRUE(next->splash()->shownPicture().isEmpty());  // hidden as asked
  // A ShowAgain value that is not a number is treated as show.
  settings::Save(QStringLiteral("ShowAgain"), QStringLiteral("oops"));
  auto third = load();
  EXPECT_FALSE(third->splash()->shownPicture().isEmpty());  // not a number: shown
}

TEST_F(Startup, noPictureMeansNoSplash) {
  // A folder inside Splash is not a picture, so nothing is shown.
  fs::create_directories(fs::path(dir.path()) / "Splash" / "only-a-folder");
  auto window = load();
  EXPECT_TRUE(window->splash()->shownPicture().isEmpty());
}

TEST_F(Startup, theSkinFileRepaintsTheWindowAndItsFrames) {
  auto plain = load();
  EXPECT_EQ(plain->palette().color(QPalette::Window), QColor(Qt::white));
  fs::create_directories(fs::path(dir.path()) / "x");
  // A skin file at x/o.cjs in the program folder holds a style sheet, which is applied to the
  // whole application.
  std::ofstream((fs::path(dir.path()) / "x" / "o.cjs").string()) << "QPushButton { color: rgb(1, 2, 3); }";
  auto skinned = load();
  // With a skin, the window and both frames take the application palette's button colour instead
  // of white.
  const QColor face = QApplication::palette().color(QPalette::Button);
  EXPECT_EQ(skinned->palette().color(QPalette::Window), face);
  EXPECT_EQ(frequencyFrame(*skinned)->palette().color(QPalette::Window), face);
  EXPECT_EQ(outputFrame(*skinned)->palette().color(QPalette::Window), face);
  EXPECT_TRUE(skinned->skin().Options() & 1);
  EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("rgb(1, 2, 3)")));
  // The style sheet belongs to the shared application object, so it is cleared for the tests that
  // follow.
  qApp->setStyleSheet(QString());
}

TEST_F(Startup, thePointerIsAHandOverButtonsAndNeverReplacesTheBusyOne) {
  auto window = load();
  // The offscreen platform has no real pointer; the moves are sent as the
  // window system would deliver them.
  auto hover = [](QWidget* w) {
    const QPointF at(w->rect().center());
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
  };
  hover(startButton(*window));
  // Over a button the pointer is the hand; over the list, a frame or the window it is the default.
  EXPECT_EQ(window->pointer(), Pointer::Hand);
  EXPECT_EQ(window->cursor().shape(), Qt::PointingHandCursor);  // no cursor file: Qt's hand
  hover(fileList(*window)->viewport());
  EXPECT_EQ(window->pointer(), Pointer::Default);
  hover(browseButton(*window));
  EXPECT_EQ(window->pointer(), Pointer::Hand);
  hover(outputFrame(*window));
  EXPECT_EQ(window->pointer(), Pointer::Default);
  // Once busy, hovering over a button or the window leaves the busy pointer in place.
  window->setPointer(Pointer::Busy);
  hover(samplesButton(*window));
  EXPECT_EQ(window->pointer(), Pointer::Busy);
  hover(window.get());
  EXPECT_EQ(window->pointer(), Pointer::Busy);
}

TEST_F(Startup, theProgramsCursorFileGivesTheHand) {
  // A 32x32 cursor file in the format the first platform used.
  QImage img(32, 32, QImage::Format_ARGB32);
  img.fill(Qt::black);
  QByteArray ico;
  {
    // The buffer closes at the end of the block, so the bytes are complete before the header is
    // patched.
    QBuffer buf(&ico);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(img.save(&buf, "ICO"));
  }
  ico[2] = 2;                // type: cursor
  ico[10] = 5, ico[11] = 0;  // hot spot x
  ico[12] = 3, ico[13] = 0;  // hot spot y
  QFile f(folder + QStringLiteral("/HAND-M.CUR"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(ico);
  f.close();
  auto window = load();
  window->setPointer(Pointer::Hand);
  // A readable cursor file in the program folder gives a bitmap cursor with the hot spot written
  // into its header.
  EXPECT_EQ(window->cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(window->cursor().hotSpot(), QPoint(5, 3));
}

TEST_F(Startup, aFailingStepIsReportedAndStartUpGoesOn) {
  // A file that cannot be read as a cursor makes that start-up step fail.
  std::ofstream((fs::path(dir.path()) / "HAND-M.CUR").string()) << "not a cursor";
  auto window = load();
  ASSERT_EQ(services.shown.size(), 1u);
  // The failure is shown in one Application Error box, and load() still fills the combo and sets
  // the output folder.
  EXPECT_EQ(services.shown[0].title, QStringLiteral("Application Error"));
  EXPECT_TRUE(services.shown[0].text.contains(QStringLiteral("in Orvanta11/7/2013.Form1.Form_Load at line 3")));
  EXPECT_EQ(frequencyCombo(*window)->count(), 16);
  EXPECT_FALSE(outputFolderEdit(*window)->text().isEmpty());
}

TEST(WindowUtils, centringAndTheDesktopFolder) {
  QWidget w;
  w.resize(200, 100);
  // The frame is centred horizontally: left = screen left + (screen width - frame width) / 2.
  CentreFormOnScreen(&w);
  const QRect screen = w.screen()->geometry();
  EXPECT_EQ(w.frameGeometry().left(), screen.left() + (screen.width() - w.frameGeometry().width()) / 2);
  QWidget big;
  big.resize(screen.width() + 100, screen.height() + 40);
  CentreFormOnScreen(&big);
  // A window larger than the screen is still centred, so its left edge ends up before the screen's
  // left edge.
  EXPECT_LT(big.frameGeometry().left(), screen.left());
  // An unknown folder id gives an empty path.
  EXPECT_TRUE(GetSpecialFolderPath(99).isEmpty());
  {
    TemporaryHome home(true);
    EXPECT_EQ(GetSpecialFolderPath(kDesktopFolder), home.path() + QStringLiteral("/Desktop"));
    EXPECT_EQ(DesktopFolderWithSeparator(), home.path() + QStringLiteral("/Desktop/"));
  }
  {
    // A fresh account or a server: no desktop folder, so the home folder.
    TemporaryHome home(false);
    // Without a desktop folder, the home folder with a trailing separator is used instead.
    EXPECT_EQ(DesktopFolderWithSeparator(), home.path() + QLatin1Char('/'));
  }
}

}  // namespace
