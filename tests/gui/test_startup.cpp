// Start-up as a whole: settings, the splash, the skin, the pointer, and the
// window's own buttons.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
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

#include "main_window.h"
#include "recording_host.h"
#include "scripted_services.h"
#include "settings.h"
#include "splash.h"
#include "window_utils.h"

namespace fs = std::filesystem;
using namespace orvanta;
using namespace orvanta::testing;

namespace {

QString configFile() { return qEnvironmentVariable("ORVANTA_TEST_CONFIG_DIR") + QStringLiteral("/Calverine.ini"); }

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    QFile::remove(configFile());
    folder = QString::fromStdString(dir.path());
  }
  std::unique_ptr<Form1> load(int dice = 50) {
    auto f = std::make_unique<Form1>(services);
    f->setProgramFolder(folder);
    f->setDice([dice] { return dice; });
    f->setSplashPause(0.05);
    f->setEditorCheck([] { return false; });
    f->Form_Load();
    return f;
  }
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
  auto form = load();
  EXPECT_EQ(form->Text1->text(), DesktopFolderWithSeparator());
  EXPECT_TRUE(form->Text1->text().endsWith(QLatin1Char('/')));
  EXPECT_FALSE(form->Text1->text().endsWith(QStringLiteral("//")));
  EXPECT_EQ(settings::Read(QStringLiteral("Text1"), QStringLiteral("none")), form->Text1->text());
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Orvanta"));
  EXPECT_EQ(form->Combo1->currentText(), QStringLiteral(" Split every 3 slides"));
  EXPECT_TRUE(services.shown.empty());  // no home page, no editor message

  QTest::keyClicks(form->Text1, QStringLiteral("x"));
  form.reset();
  auto again = load();
  EXPECT_EQ(again->Text1->text(), DesktopFolderWithSeparator() + QStringLiteral("x"));
  // The store is an INI file, section [Orvanta].
  QSettings ini(configFile(), QSettings::IniFormat);
  EXPECT_EQ(ini.value(QStringLiteral("Orvanta/Text1")).toString(), again->Text1->text());
}

TEST_F(Startup, theBrowseButtonAddsOneSeparatorAndCancelChangesNothing) {
  auto form = load();
  services.folders = {QStringLiteral("/srv/out"), QStringLiteral("/"), QString()};
  form->PushButton6_Click();
  EXPECT_EQ(form->Text1->text(), QStringLiteral("/srv/out/"));
  form->PushButton6_Click();
  EXPECT_EQ(form->Text1->text(), QStringLiteral("/"));
  form->PushButton6_Click();
  EXPECT_EQ(form->Text1->text(), QStringLiteral("/"));
  EXPECT_EQ(settings::Read(QStringLiteral("Text1"), {}), QStringLiteral("/"));
  EXPECT_EQ(services.shown[0].text, QStringLiteral("Please select folder:"));
}

TEST_F(Startup, helpShowsThreeLinesWithTheContactPage) {
  auto form = load();
  form->PushButton7_Click();
  ASSERT_EQ(services.shown.size(), 1u);
  EXPECT_EQ(services.shown[0].text,
            QStringLiteral("The font size and style in the created split files may vary from the "
                           "original.\r\rQuestions? Please contact Team Calverine at ") +
                Form1::kContactPage);
  EXPECT_EQ(services.shown[0].title, QStringLiteral("Orvanta"));
}

TEST_F(Startup, theHomePageOpensOnlyOnTheLuckyNumber) {
  load(6);
  load(8);
  EXPECT_TRUE(services.shown.empty());
  load(7);
  ASSERT_EQ(services.shown.size(), 1u);
  EXPECT_EQ(services.shown[0].kind, QStringLiteral("url"));
  EXPECT_EQ(services.shown[0].text, Form1::kHomePage);
}

TEST_F(Startup, theSplashShowsTheFirstListedPictureAndRemembersTheChoice) {
  writePicture("Splash/picture.png", 300, 200);
  std::ofstream((fs::path(dir.path()) / "Splash" / ".hidden.png").string()) << "x";
  fs::create_directories(fs::path(dir.path()) / "Splash" / "folder.png");
  bool sawIt = false;
  QTimer::singleShot(20, [&] {
    Splash* s = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == QStringLiteral("Splash") && w->isVisible()) s = static_cast<Splash*>(w);
    }
    ASSERT_NE(s, nullptr);
    sawIt = true;
    const int strip = s->twipsY(300);
    EXPECT_EQ(s->size(), QSize(300, 200 + strip));
    EXPECT_EQ(s->Check1->geometry().top(), 200 + strip - s->twipsY(375) - s->twipsY(20));
    EXPECT_EQ(s->Check1->text(), QStringLiteral("Hide this at next startup"));
    EXPECT_TRUE(s->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(s->Line3->geometry().left(), 300 - s->twipsX(10));
    EXPECT_EQ(s->Line4->geometry().top(), 200 + strip - s->twipsY(10));
    QTest::mouseClick(s->Check1, Qt::LeftButton);  // ticking does not close it
    EXPECT_TRUE(s->isVisible());
  });
  QElapsedTimer t;
  t.start();
  auto form = load();
  EXPECT_TRUE(sawIt);
  EXPECT_GE(t.elapsed(), 40);
  EXPECT_FALSE(form->splash()->isVisible());
  EXPECT_TRUE(form->splash()->shownPicture().endsWith(QStringLiteral("/Splash/picture.png")));
  EXPECT_EQ(settings::Read(QStringLiteral("ShowAgain"), {}), QStringLiteral("1"));

  auto next = load();
  EXPECT_TRUE(next->splash()->shownPicture().isEmpty());  // hidden as asked
  settings::Save(QStringLiteral("ShowAgain"), QStringLiteral("oops"));
  auto third = load();
  EXPECT_FALSE(third->splash()->shownPicture().isEmpty());  // not a number: shown
}

TEST_F(Startup, noPictureMeansNoSplash) {
  fs::create_directories(fs::path(dir.path()) / "Splash" / "only-a-folder");
  auto form = load();
  EXPECT_TRUE(form->splash()->shownPicture().isEmpty());
}

TEST_F(Startup, theSkinFileRepaintsTheWindowAndItsFrames) {
  auto plain = load();
  EXPECT_EQ(plain->palette().color(QPalette::Window), QColor(Qt::white));
  fs::create_directories(fs::path(dir.path()) / "x");
  std::ofstream((fs::path(dir.path()) / "x" / "o.cjs").string()) << "QPushButton { color: rgb(1, 2, 3); }";
  auto skinned = load();
  const QColor face = QApplication::palette().color(QPalette::Button);
  EXPECT_EQ(skinned->palette().color(QPalette::Window), face);
  EXPECT_EQ(skinned->Frame1->palette().color(QPalette::Window), face);
  EXPECT_EQ(skinned->Frame2->palette().color(QPalette::Window), face);
  EXPECT_TRUE(skinned->SkinFramework1.Options() & 1);
  EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("rgb(1, 2, 3)")));
  qApp->setStyleSheet(QString());
}

TEST_F(Startup, thePointerIsAHandOverButtonsAndNeverReplacesTheBusyOne) {
  auto form = load();
  // The offscreen platform has no real pointer; the moves are sent as the
  // window system would deliver them.
  auto hover = [](QWidget* w) {
    const QPointF at(w->rect().center());
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
  };
  hover(form->PushButton2);
  EXPECT_EQ(form->mousePointer(), 99);
  EXPECT_EQ(form->cursor().shape(), Qt::PointingHandCursor);  // no cursor file: Qt's hand
  hover(form->ListView1->viewport());
  EXPECT_EQ(form->mousePointer(), 0);
  hover(form->PushButton6);
  EXPECT_EQ(form->mousePointer(), 99);
  hover(form->Frame2);
  EXPECT_EQ(form->mousePointer(), 0);
  form->setMousePointer(11);
  hover(form->PushButton3);
  EXPECT_EQ(form->mousePointer(), 11);
  hover(form.get());
  EXPECT_EQ(form->mousePointer(), 11);
}

TEST_F(Startup, theProgramsCursorFileGivesTheHand) {
  // A 32x32 cursor file in the format the first platform used.
  QImage img(32, 32, QImage::Format_ARGB32);
  img.fill(Qt::black);
  QByteArray ico;
  {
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
  auto form = load();
  form->setMousePointer(99);
  EXPECT_EQ(form->cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(form->cursor().hotSpot(), QPoint(5, 3));
}

TEST_F(Startup, aFailingStepIsReportedAndStartUpGoesOn) {
  std::ofstream((fs::path(dir.path()) / "HAND-M.CUR").string()) << "not a cursor";
  auto form = load();
  ASSERT_EQ(services.shown.size(), 1u);
  EXPECT_EQ(services.shown[0].title, QStringLiteral("Application Error"));
  EXPECT_TRUE(services.shown[0].text.contains(QStringLiteral("in Orvanta11/7/2013.Form1.Form_Load at line 3")));
  EXPECT_EQ(form->Combo1->count(), 16);
  EXPECT_FALSE(form->Text1->text().isEmpty());
}

TEST(WindowUtils, centringAndTheDesktopFolder) {
  QWidget w;
  w.resize(200, 100);
  CentreFormOnScreen(&w);
  const QRect screen = w.screen()->geometry();
  EXPECT_EQ(w.frameGeometry().left(), screen.left() + (screen.width() - w.frameGeometry().width()) / 2);
  QWidget big;
  big.resize(screen.width() + 100, screen.height() + 40);
  CentreFormOnScreen(&big);
  EXPECT_LT(big.frameGeometry().left(), screen.left());
  const QString desktop = DesktopFolderWithSeparator();
  EXPECT_TRUE(desktop.endsWith(QLatin1Char('/')));
  EXPECT_FALSE(desktop.endsWith(QStringLiteral("//")));
  EXPECT_FALSE(desktop.contains(QChar(u'\0')));
  EXPECT_EQ(desktop.trimmed(), desktop);
  EXPECT_TRUE(GetSpecialFolderPath(99).isEmpty());
  EXPECT_TRUE(QDir(GetSpecialFolderPath(kDesktopFolder)).exists());
}

}  // namespace
