#include "splash.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "mark.h"

namespace orvanta::assets {

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 270;

QFont font(int pixelSize, int weight) {
  // Liberation Sans comes with the build packages; the others are for
  // machines that have those instead.
  QFont f;
  f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Arial")});
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(pixelSize);
  f.setWeight(QFont::Weight(weight));
  return f;
}

}  // namespace

QImage renderSplash(const QString& version) {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);

  QLinearGradient bg(0, 0, kWidth, kHeight);
  bg.setColorAt(0, QColor(0x24, 0x5b, 0xd6));
  bg.setColorAt(1, QColor(0x12, 0x2a, 0x78));
  p.fillRect(image.rect(), bg);
  // A soft glow behind the mark gives the picture depth without clutter.
  QRadialGradient glow(QPointF(360, 120), 190);
  glow.setColorAt(0, QColor(255, 255, 255, 46));
  glow.setColorAt(1, QColor(255, 255, 255, 0));
  p.fillRect(image.rect(), glow);

  paintMark(p, QRectF(262, 28, 190, 190), Detail::Full, false);

  p.setPen(Qt::white);
  p.setFont(font(54, QFont::Bold));
  p.drawText(QRectF(32, 70, 300, 70), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Orvanta"));

  p.setPen(QColor(0xd6, 0xe2, 0xff));
  p.setFont(font(16, QFont::Normal));
  // Broken by hand: word wrap leaves a lone word on the second line.
  p.drawText(QRectF(34, 146, 240, 60), Qt::AlignLeft | Qt::AlignTop,
             QStringLiteral("Cut presentations into\nsmaller presentations"));

  p.setPen(QColor(0xff, 0xb0, 0x66));
  p.setFont(font(13, QFont::DemiBold));
  p.drawText(QRectF(34, 204, 200, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Version ") + version);
  p.end();
  return image;
}

}  // namespace orvanta::assets
