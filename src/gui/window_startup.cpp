// The window's start-up: skin, pointer, home page by chance, splash,
// caption, icon, list column, frequencies, output folder and engine check.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTime>
#include <QTreeWidget>

#include "file_list.h"
#include "main_window.h"
#include "orvanta/cut.h"
#include "services_error_sink.h"
#include "settings.h"
#include "splash.h"
#include "split_run.h"
#include "window_utils.h"

namespace orvanta {

void MainWindow::loadHandPointer() {
  const QString cursorFile = programFolder() + QStringLiteral("/HAND-M.CUR");
  if (!QFileInfo::exists(cursorFile)) return;
  QImageReader reader(cursorFile);
  const QImage image = reader.read();
  if (image.isNull())
    throw Failure(FailureKind::Other, "The pointer file " + cursorFile.toStdString() + " is not a cursor picture");
  // The hot spot sits in the cursor file's directory entry.
  int hotX = -1, hotY = -1;
  QFile f(cursorFile);
  if (f.open(QIODevice::ReadOnly)) {
    const QByteArray head = f.read(14);
    if (head.size() == 14 && head[2] == 2) {
      hotX = static_cast<unsigned char>(head[10]) | (static_cast<unsigned char>(head[11]) << 8);
      hotY = static_cast<unsigned char>(head[12]) | (static_cast<unsigned char>(head[13]) << 8);
    }
  }
  handPointer_ = QCursor(QPixmap::fromImage(image), hotX, hotY);
}

void MainWindow::load() {
  ServicesErrorSink host(services_);
  // A step that fails is reported with its place in the sequence, and
  // start-up goes on.
  Trap trap(host, tags::kFormLoad);
  loading_ = true;
  trap.run(1, [&] { applySkin(); });
  trap.run(2, [&] { CentreFormOnScreen(this); });
  trap.run(3, [&] { loadHandPointer(); });
  trap.run(4, [&] { openHomePageByChance(); });
  trap.run(5, [&] {
    splash_ = std::make_unique<Splash>();
    if (skin_.skinsNewWindows()) splash_->setStyleSheet(skin_.sheet());
    splash_->showFor(programFolder(), splashPause_ >= 0 ? splashPause_ : (IsDevelopmentRun() ? 0.4 : 4.0));
  });
  trap.run(6, [&] { setWindowTitle(kApplicationTitle); });
  trap.run(7, [&] {
    QIcon icon;
    for (int size : {32, 48, 128, 256})
      icon.addFile(QStringLiteral(":/icons/orvanta-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
  });
  trap.run(8, [&] { filelist::createColumn(fileList, twipsX(filelist::kColumnWidthTwips)); });
  trap.run(9, [&] {
    for (const SplitFrequency& entry : SplitFrequencyEntries()) {
      frequencyCombo->addItem(QString::fromStdString(entry.text), entry.interval);
    }
    frequencyCombo->setCurrentIndex(2);
  });
  trap.run(10,
           [&] { outputFolderEdit->setText(settings::Read(QStringLiteral("Text1"), DesktopFolderWithSeparator())); });
  trap.run(11, [&] { checkEngineAvailable(); });
  loading_ = false;
}

void MainWindow::applySkin() {
  const QString skinFile = programFolder() + QStringLiteral("/x/o.cjs");
  const QFileInfo info(skinFile);
  if (!info.exists() || !info.isFile() || info.isHidden()) return;
  // Button face for the window and for frames, labels, check boxes and
  // option buttons; other controls keep their colours.
  const QColor face = QApplication::palette().color(QPalette::Button);
  const QColor faceText = QApplication::palette().color(QPalette::ButtonText);
  auto paint = [&](QWidget* w) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, face);
    // The theme's own pair: its face with its text, light or dark alike.
    pal.setColor(QPalette::WindowText, faceText);
    w->setPalette(pal);
  };
  paint(this);
  for (QWidget* w : findChildren<QWidget*>()) {
    if (qobject_cast<QGroupBox*>(w) || qobject_cast<QLabel*>(w) || qobject_cast<QCheckBox*>(w) ||
        qobject_cast<QRadioButton*>(w)) {
      paint(w);
    }
  }
  skin_.LoadSkin(skinFile, QString());
  skin_.SetOptions(skin_.Options() | 1);
  skin_.SetSkinDialogs(true);
  skin_.SetSkinNewWindows(true);
  skin_.ApplyWindow(this);
}

void MainWindow::openHomePageByChance() {
  int n = 0;
  if (dice_) {
    n = dice_();
  } else {
    QRandomGenerator rng(static_cast<quint32>(QTime::currentTime().msecsSinceStartOfDay() / 1000));
    n = static_cast<int>(rng.bounded(100)) + 1;
  }
  if (n == 7) services_.openUrl(kHomePage);
}

namespace {

// Our own library does the presentation work, so making ready for a cut can
// only fail when something is badly wrong with the program itself.
bool EngineCanStart() {
  try {
    const api::CutOptions options;
    return !options.cancel.cancelled();
  } catch (...) {
    // The caller's message is the report: it names what the user must do,
    // which the failure's own description would not.
    return false;
  }
}

}  // namespace

void MainWindow::checkEngineAvailable() {
  if (EngineCanStart()) return;
  services_.messageBox(
      QStringLiteral(
          "PowerPoint is not installed on this computer. You need to have it installed to use this software."),
      Services::Buttons::Ok, Services::Icon::None, kApplicationTitle);
}

}  // namespace orvanta
