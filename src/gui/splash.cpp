#include "splash.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QThread>

#include "naming.h"
#include "services.h"
#include "settings.h"
#include "window_utils.h"

namespace orvanta {

void WaitSeconds(double seconds) {
  QElapsedTimer timer;
  timer.start();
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

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto line = [&](QFrame*& l, const char* name) {
    l = new QFrame(this);
    l->setObjectName(QString::fromLatin1(name));
    QPalette lp = l->palette();
    lp.setColor(QPalette::Window, lp.color(QPalette::WindowText));
    l->setPalette(lp);
    l->setAutoFillBackground(true);
  };
  line(Line1, "Line1");
  line(Line2, "Line2");
  line(Line3, "Line3");
  line(Line4, "Line4");
  // The check box lies above the picture and the lines.
  Check1 = new QCheckBox(QStringLiteral("Hide this at next startup"), this);
  Check1->setObjectName(QStringLiteral("Check1"));
  QFont f(QStringLiteral("Arial"));
  f.setPointSizeF(9);
  f.setBold(true);
  Check1->setFont(f);
  QPalette cp = Check1->palette();
  cp.setColor(QPalette::Window, Qt::white);
  Check1->setPalette(cp);
  Check1->setAutoFillBackground(true);
  connect(Check1, &QCheckBox::clicked, this, &Splash::Check1_Click);
}

int Splash::twipsX(int twips) const { return qRound(twips * logicalDpiX() / 1440.0); }
int Splash::twipsY(int twips) const { return qRound(twips * logicalDpiY() / 1440.0); }

void Splash::Check1_Click() {
  settings::Save(QStringLiteral("ShowAgain"), Check1->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void Splash::SplashShow(const QString& programFolder, double pauseSeconds) {
  shownPicture_.clear();
  // A value that does not read as a number counts as 0: the splash shows.
  bool numeric = false;
  const double showAgain =
      settings::Read(QStringLiteral("ShowAgain"), QStringLiteral("0")).trimmed().toDouble(&numeric);
  if (numeric && showAgain != 0) return;

  // The first normal file in the listing's own order; no sorting of ours.
  const QString folder = programFolder + QStringLiteral("/Splash");
  QString picture;
  QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot);
  if (it.hasNext()) {
    it.next();
    picture = folder + QLatin1Char('/') + it.fileName();
  }
  if (picture.isEmpty() || !FileExists(picture.toStdString())) return;
  const QPixmap pixmap(picture);
  if (pixmap.isNull()) return;  // not a picture the loader knows

  setWindowTitle(kApplicationTitle);
  Image1->setPixmap(pixmap);
  const int width = pixmap.width();
  const int height = pixmap.height() + twipsY(300);
  Image1->setGeometry(0, 0, width, height);
  setFixedSize(width, height);
  const int checkHeight = twipsY(375);
  Check1->setGeometry(twipsX(120), height - checkHeight - twipsY(20), twipsX(4215), checkHeight);
  const int far = twipsX(10000), thin = 1;
  Line1->setGeometry(0, 0, thin, far);
  Line2->setGeometry(0, 0, far, thin);
  Line3->setGeometry(width - twipsX(10), 0, thin, far);
  Line4->setGeometry(0, height - twipsY(10), far, thin);
  Check1->raise();
  shownPicture_ = picture;

  show();
  CentreFormOnScreen(this);
  WaitSeconds(pauseSeconds);
  hide();
}

}  // namespace orvanta
