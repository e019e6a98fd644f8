/*
 * Shows a borderless start-up picture from the program's Splash folder for a set pause, unless the
 * ShowAgain setting holds a nonzero number. showFor sizes the picture, four edge lines and a check
 * box to the picture, centres the window and waits while events keep flowing, so the box can be
 * clicked during the pause. Each click saves the box's state straight away.
 */
#include "splash.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QThread>

#include "services.h"
#include "settings.h"
#include "window_utils.h"

namespace orvanta {

void WaitSeconds(double seconds) {
  QElapsedTimer timer;
  timer.start();
  // Each pass handles events for up to 20 ms and then sleeps 10 ms, so the interface stays
  // responsive; a zero or negative pause returns at once.
  while (timer.nsecsElapsed() < static_cast<qint64>(seconds * 1e9)) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

Splash::Splash() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("Splash"));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);

  pictureLabel = new QLabel(this);
  pictureLabel->setObjectName(QStringLiteral("Image1"));
  pictureLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto line = [&](QFrame*& l, const char* name) {
    l = new QFrame(this);
    l->setObjectName(QString::fromLatin1(name));
    QPalette lp = l->palette();
    // Each line is filled with its own text colour, which draws a solid rule.
    lp.setColor(QPalette::Window, lp.color(QPalette::WindowText));
    l->setPalette(lp);
    l->setAutoFillBackground(true);
  };
  line(leftEdge, "Line1");
  line(topEdge, "Line2");
  line(rightEdge, "Line3");
  line(bottomEdge, "Line4");
  // The check box lies above the picture and the lines.
  hideNextTimeBox = new QCheckBox(QStringLiteral("Hide this at next startup"), this);
  hideNextTimeBox->setObjectName(QStringLiteral("Check1"));
  QFont f(QStringLiteral("Arial"));
  f.setPointSizeF(9);
  f.setBold(true);
  hideNextTimeBox->setFont(f);
  QPalette cp = hideNextTimeBox->palette();
  cp.setColor(QPalette::Window, Qt::white);
  hideNextTimeBox->setPalette(cp);
  hideNextTimeBox->setAutoFillBackground(true);
  connect(hideNextTimeBox, &QCheckBox::clicked, this, &Splash::rememberHideChoice);
}

// 1440 twips make an inch, so 1440 twips at 96 DPI give 96 pixels.
int Splash::twipsX(int twips) const { return qRound(twips * logicalDpiX() / 1440.0); }
int Splash::twipsY(int twips) const { return qRound(twips * logicalDpiY() / 1440.0); }

void Splash::rememberHideChoice() {
  settings::Save(QStringLiteral("ShowAgain"), hideNextTimeBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void Splash::showFor(const QString& programFolder, double pauseSeconds) {
  shownPicture_.clear();
  // A value that does not read as a number counts as 0: the splash shows.
  bool numeric = false;
  const double showAgain =
      settings::Read(QStringLiteral("ShowAgain"), QStringLiteral("0")).trimmed().toDouble(&numeric);
  // A ticked box saves 1, so the next start-up returns here without showing anything.
  if (numeric && showAgain != 0) return;

  // The first normal file in the listing's own order; no sorting of ours.
  const QString folder = programFolder + QStringLiteral("/Splash");
  QString picture;
  QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot);
  if (it.hasNext()) {
    it.next();
    picture = folder + QLatin1Char('/') + it.fileName();
  }
  if (picture.isEmpty() || !QFileInfo::exists(picture)) return;
  const QPixmap pixmap(picture);
  if (pixmap.isNull()) return;  // not a picture the loader knows

  setWindowTitle(kApplicationTitle);
  pictureLabel->setPixmap(pixmap);
  const int width = pixmap.width();
  // The window is 300 twips taller than the picture, which leaves a strip for the check box at the
  // bottom; at 96 DPI that strip is 20 pixels.
  const int height = pixmap.height() + twipsY(300);
  pictureLabel->setGeometry(0, 0, width, height);
  setFixedSize(width, height);
  const int checkHeight = twipsY(375);
  hideNextTimeBox->setGeometry(twipsX(120), height - checkHeight - twipsY(20), twipsX(4215), checkHeight);
  // The edge lines run far past the window, which clips them; the right and bottom lines sit 10
  // twips in from the edges.
  const int far = twipsX(10000), thin = 1;
  leftEdge->setGeometry(0, 0, thin, far);
  topEdge->setGeometry(0, 0, far, thin);
  rightEdge->setGeometry(width - twipsX(10), 0, thin, far);
  bottomEdge->setGeometry(0, height - twipsY(10), far, thin);
  hideNextTimeBox->raise();
  shownPicture_ = picture;

  show();
  CentreFormOnScreen(this);
  WaitSeconds(pauseSeconds);
  hide();
}

}  // namespace orvanta
