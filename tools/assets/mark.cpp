#include "mark.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace orvanta::assets {

namespace {

// Palette: a calm blue tile, paper-white slides, one warm accent for the cut
// so the eye goes there first.
const QColor kTileTop(0x3f, 0x7c, 0xf0);
const QColor kTileBottom(0x1b, 0x3d, 0xa6);
const QColor kFront(0xff, 0xff, 0xff);
const QColor kBehind1(0xd3, 0xdf, 0xf6);
const QColor kBehind2(0xa9, 0xbf, 0xec);
const QColor kAccent(0xff, 0x8a, 0x1e);
const QColor kTextLine(0xc4, 0xcf, 0xe4);

// All geometry below is in a 256-unit square; Mapper turns it into device
// pixels and, when asked, onto whole pixels.
struct Mapper {
  QRectF box;
  bool snap;
  double scale() const { return box.width() / 256.0; }
  double x(double u) const {
    const double v = box.left() + u * scale();
    return snap ? std::round(v) : v;
  }
  double y(double u) const {
    const double v = box.top() + u * scale();
    return snap ? std::round(v) : v;
  }
  QRectF rect(double ux, double uy, double uw, double uh) const {
    return QRectF(QPointF(x(ux), y(uy)), QPointF(x(ux + uw), y(uy + uh)));
  }
  double len(double u) const { return u * scale(); }
};

struct Pile {
  double x, y;  // top-left of the front card
};

struct Geometry {
  double cardW, cardH, step, radius;
  Pile upper, lower;
  double cutY;
};

Geometry geometryFor(Detail detail) {
  // Small sizes get wider steps between the cards, in multiples of one
  // pixel at 32, so each card edge still shows.
  if (detail == Detail::Small) return {120, 64, 16, 8, {24, 48}, {80, 176}, 128};
  return {120, 70, 9, 7, {36, 47}, {82, 157}, 128};
}

void paintCard(QPainter& p, const QRectF& r, double radius, const QColor& fill) {
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(r, radius, radius);
}

void paintPile(QPainter& p, const Mapper& m, const Geometry& g, const Pile& pile, Detail detail) {
  const double r = m.len(g.radius);
  // Back to front: each card behind sits one step up and to the right.
  paintCard(p, m.rect(pile.x + 2 * g.step, pile.y - 2 * g.step, g.cardW, g.cardH), r, kBehind2);
  paintCard(p, m.rect(pile.x + g.step, pile.y - g.step, g.cardW, g.cardH), r, kBehind1);
  if (detail == Detail::Full) {
    // A soft shadow lifts the top card off the one beneath.
    QColor shadow(0x0b, 0x1f, 0x5c, 70);
    paintCard(p, m.rect(pile.x + 2, pile.y + 4, g.cardW, g.cardH), r, shadow);
  }
  const QRectF front = m.rect(pile.x, pile.y, g.cardW, g.cardH);
  paintCard(p, front, r, kFront);

  // The slide on top: a title in the accent colour, then lines of text.
  p.setBrush(kAccent);
  if (detail == Detail::Small) {
    p.drawRect(m.rect(pile.x + 16, pile.y + 16, 56, 16));
    p.setBrush(kTextLine);
    p.drawRect(m.rect(pile.x + 16, pile.y + 40, 80, 8));
    return;
  }
  const double bar = m.len(5);
  p.drawRoundedRect(m.rect(pile.x + 12, pile.y + 11, 56, 11), bar, bar);
  p.setBrush(kTextLine);
  const double line = m.len(3);
  p.drawRoundedRect(m.rect(pile.x + 12, pile.y + 31, 94, 7), line, line);
  p.drawRoundedRect(m.rect(pile.x + 12, pile.y + 43, 80, 7), line, line);
  p.drawRoundedRect(m.rect(pile.x + 12, pile.y + 55, 64, 7), line, line);
}

void paintCut(QPainter& p, const Mapper& m, const Geometry& g, Detail detail) {
  if (detail == Detail::Small) {
    // Dashes would blur at this size; a solid bar on whole pixels reads
    // better.
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawRect(m.rect(8, g.cutY - 8, 240, 16));
    return;
  }
  // Open scissors at the start of a dashed "cut here" line.
  const double cy = g.cutY;
  QPen ring(kAccent, m.len(5));
  p.setPen(ring);
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(m.x(22), m.y(cy - 9)), m.len(6.5), m.len(6.5));
  p.drawEllipse(QPointF(m.x(22), m.y(cy + 9)), m.len(6.5), m.len(6.5));
  p.setPen(Qt::NoPen);
  p.setBrush(kAccent);
  auto blade = [&](double sign) {
    // From the far handle, through the pivot, to a pointed tip.
    QPolygonF poly;
    poly << QPointF(m.x(27), m.y(cy - sign * 5)) << QPointF(m.x(31), m.y(cy - sign * 9))
         << QPointF(m.x(56), m.y(cy + sign * 7)) << QPointF(m.x(52), m.y(cy + sign * 9));
    p.drawPolygon(poly);
  };
  blade(1);
  blade(-1);

  QPen pen(kAccent);
  pen.setCapStyle(Qt::RoundCap);
  pen.setWidthF(m.len(7));
  pen.setDashPattern({2.2, 1.8});
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawLine(QPointF(m.x(66), m.y(cy)), QPointF(m.x(236), m.y(cy)));
}

}  // namespace

void paintMark(QPainter& p, const QRectF& box, Detail detail, bool snap) {
  const Mapper m{box, snap};
  const Geometry g = geometryFor(detail);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  paintPile(p, m, g, g.upper, detail);
  paintPile(p, m, g, g.lower, detail);
  paintCut(p, m, g, detail);
  p.restore();
}

QImage renderIcon(int size, bool opaque) {
  QImage image(size, size, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  QLinearGradient tile(0, 0, 0, size);
  tile.setColorAt(0, kTileTop);
  tile.setColorAt(1, kTileBottom);
  QRectF box(0, 0, size, size);
  if (opaque) {
    p.fillRect(box, tile);
  } else {
    // A small inset keeps the tile clear of neighbours in icon grids.
    const double inset = size / 32.0;
    const QRectF tileRect = box.adjusted(inset, inset, -inset, -inset);
    const double radius = size * 0.2;
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(tileRect, radius, radius);
  }
  const Detail detail = size <= 48 ? Detail::Small : Detail::Full;
  paintMark(p, box, detail, true);
  p.end();
  return opaque ? image : image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace orvanta::assets
