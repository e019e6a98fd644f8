#include "cursor.h"

#include <QPainter>
#include <QPainterPath>

namespace orvanta::assets {

namespace {

constexpr int kSide = 32;

QPainterPath roundedBox(double left, double top, double right, double bottom, double radius) {
  QPainterPath path;
  path.addRoundedRect(QRectF(QPointF(left, top), QPointF(right, bottom)), radius, radius);
  return path;
}

// Outline coordinates sit on half pixels so the one-pixel black edge covers
// whole pixels and stays sharp.
QPainterPath handOutline() {
  QPainterPath hand = roundedBox(6.5, 0.5, 12.5, 18, 3);      // index finger
  hand = hand.united(roundedBox(11.5, 9.5, 16.5, 18, 2.5));   // middle knuckle
  hand = hand.united(roundedBox(15.5, 10.5, 20.5, 18, 2.5));  // ring knuckle
  hand = hand.united(roundedBox(19.5, 12.5, 24.5, 19, 2.5));  // little finger knuckle
  QPainterPath palm;
  palm.moveTo(6.5, 15);
  palm.lineTo(24.5, 16);
  palm.lineTo(24.5, 21.5);
  palm.cubicTo(24.5, 25, 22.5, 27.5, 20, 27.5);
  palm.lineTo(11.5, 27.5);
  palm.cubicTo(9.5, 27.5, 8.5, 26, 7.5, 24.5);
  palm.closeSubpath();
  hand = hand.united(palm);
  // The thumb leans out to the left and up, resting against the palm.
  QPainterPath thumb;
  thumb.addRoundedRect(QRectF(-2.5, -5.5, 5, 11), 2.5, 2.5);
  QTransform t;
  t.translate(5.2, 18.6);
  t.rotate(-48);
  hand = hand.united(t.map(thumb));
  return hand.simplified();
}

}  // namespace

QPoint handCursorHotSpot() { return {9, 0}; }

QImage renderHandCursor() {
  QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QPainterPath hand = handOutline();

  // A faint shadow down and to the right, as desktop pointers have, keeps
  // the white hand visible on white pages.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 70));
  p.drawPath(hand.translated(1.5, 1.5));

  p.setBrush(Qt::white);
  QPen edge(Qt::black, 1.0);
  edge.setJoinStyle(Qt::RoundJoin);
  p.setPen(edge);
  p.drawPath(hand);

  // Creases between the curled fingers.
  p.drawLine(QPointF(12.5, 12), QPointF(12.5, 16));
  p.drawLine(QPointF(16.5, 12), QPointF(16.5, 16));
  p.drawLine(QPointF(20.5, 14), QPointF(20.5, 17));
  p.end();
  return image.convertToFormat(QImage::Format_ARGB32);
}

QByteArray encodeCursor(const QImage& source, QPoint hotSpot) {
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  const int w = image.width(), h = image.height();
  const int maskStride = ((w + 31) / 32) * 4;  // rows of the mask are padded to 32 bits
  const quint32 pixelBytes = quint32(w * h * 4);
  const quint32 maskBytes = quint32(maskStride * h);
  const quint32 dibBytes = 40 + pixelBytes + maskBytes;

  QByteArray out;
  auto u8 = [&](int v) { out.append(char(v & 0xff)); };
  auto u16 = [&](int v) {
    u8(v);
    u8(v >> 8);
  };
  auto u32 = [&](quint32 v) {
    u16(int(v & 0xffff));
    u16(int(v >> 16));
  };

  // ICONDIR: reserved, type 2 (cursor), one image.
  u16(0);
  u16(2);
  u16(1);
  // ICONDIRENTRY: for cursors the planes and bit-count fields hold the hot spot.
  u8(w == 256 ? 0 : w);
  u8(h == 256 ? 0 : h);
  u8(0);  // no palette
  u8(0);
  u16(hotSpot.x());
  u16(hotSpot.y());
  u32(dibBytes);
  u32(6 + 16);  // the image follows the single directory entry

  // BITMAPINFOHEADER; the height counts the colour rows and the mask rows.
  u32(40);
  u32(quint32(w));
  u32(quint32(2 * h));
  u16(1);   // planes
  u16(32);  // bits per pixel
  u32(0);   // BI_RGB
  u32(pixelBytes + maskBytes);
  u32(0);
  u32(0);
  u32(0);
  u32(0);

  // Colour rows bottom-up, B G R A, straight (not premultiplied) alpha.
  for (int y = h - 1; y >= 0; --y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      const QRgb c = qAlpha(row[x]) == 0 ? 0 : row[x];
      u8(qBlue(c));
      u8(qGreen(c));
      u8(qRed(c));
      u8(qAlpha(c));
    }
  }
  // AND mask bottom-up: a set bit lets the screen through, for readers that
  // ignore the alpha channel.
  for (int y = h - 1; y >= 0; --y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    QByteArray bits(maskStride, '\0');
    for (int x = 0; x < w; ++x) {
      if (qAlpha(row[x]) < 128) bits[x / 8] = char(bits[x / 8] | (0x80 >> (x % 8)));
    }
    out.append(bits);
  }
  return out;
}

}  // namespace orvanta::assets
