/*
 * Renders each Picture description into a QImage and writes it out as JPEG or PNG. renderPicture
 * dispatches by style. Photos and diagrams seed their own Mersenne Twister from Picture::seed, and
 * a logo draws no random values, so the same description always produces the same pixels. A photo
 * is drawn in stages: sky, sun glow, bokeh, one of three scenes, per-pixel grain applied with the
 * painter closed, and finally the caption. Diagrams draw either a pie or bars with a trend line,
 * and logos draw a disc with a letter on a transparent background.
 */
#include "pictures.h"

#include <QColor>
#include <QFont>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace orvanta::deckgen {
namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Hues spaced by the golden angle keep neighbouring pictures far apart in
// colour, so shared pictures are easy to tell apart on rendered pages.
int hueFor(std::uint32_t seed) { return int((seed * 137.508)) % 360; }

// Everything is sized from the area's height. For h = 900, the label font is 126 px and the
// description font 45 px, the label box runs from 62% to 82% of the height, and the description
// box from 82% to 92%. The 12 px and 10 px minimums keep text readable on tiny pictures.
void drawCaption(QPainter& p, const QRectF& area, const Picture& pic, const QColor& ink) {
  const double h = area.height();
  QFont big(QStringLiteral("DejaVu Sans"));
  big.setBold(true);
  big.setPixelSize(std::max(12, int(h * 0.14)));
  QFont small(QStringLiteral("DejaVu Sans"));
  small.setPixelSize(std::max(10, int(h * 0.05)));

  const QRectF labelBox(area.left() + area.width() * 0.05, area.top() + h * 0.62, area.width() * 0.9, h * 0.2);
  const QRectF descBox(labelBox.left(), labelBox.bottom(), labelBox.width(), h * 0.1);
  // A soft shadow keeps the label legible on any part of the picture.
  p.setFont(big);
  p.setPen(QColor(0, 0, 0, 110));
  // The shadow is drawn first, offset by 0.6% of the height, so the label drawn next covers it.
  p.drawText(labelBox.translated(h * 0.006, h * 0.006), Qt::AlignLeft | Qt::AlignBottom, qs(pic.label));
  p.setPen(ink);
  p.drawText(labelBox, Qt::AlignLeft | Qt::AlignBottom, qs(pic.label));
  if (!pic.description.empty()) {
    p.setFont(small);
    p.drawText(descBox, Qt::AlignLeft | Qt::AlignTop, qs(pic.description));
  }
}

// The layers are drawn back to front, so each nearer ridge covers the one behind it. The baselines
// drop from 48% to 62% to 76% of the height while the amplitudes shrink from 10% to 8% to 6%. Each
// path runs along the crest and then closes down the bottom edge.
void drawRidges(QPainter& p, std::mt19937& rng, int w, int h, int hue) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  // Three ridges, farther ones paler, as in an aerial landscape.
  for (int layer = 0; layer < 3; ++layer) {
    const double base = h * (0.48 + 0.14 * layer);
    const double amp = h * (0.10 - 0.02 * layer);
    const double f1 = 1.5 + 3 * u(rng), f2 = 4 + 6 * u(rng), ph = u(rng) * 6.28;
    QPainterPath ridge;
    ridge.moveTo(0, h);
    // The step is at least 2 px; for w = 1600 it is 8 px, which gives 201 crest points. When w is
    // not a multiple of the step, lineTo(w, h) still closes the shape at the right edge.
    for (int x = 0; x <= w; x += std::max(2, w / 200)) {
      const double t = double(x) / w;
      const double y = base - amp * std::sin(f1 * t * 2 * std::numbers::pi + ph) -
                       amp * 0.35 * std::sin(f2 * t * 2 * std::numbers::pi + ph * 2);
      ridge.lineTo(x, y);
    }
    ridge.lineTo(w, h);
    ridge.closeSubpath();
    QLinearGradient g(0, base - amp, 0, h);
    g.setColorAt(0, QColor::fromHsv((hue + 180 + 20 * layer) % 360, 90 + 40 * layer, 170 - 45 * layer));
    g.setColorAt(1, QColor::fromHsv((hue + 200 + 20 * layer) % 360, 120 + 40 * layer, 90 - 25 * layer));
    p.setBrush(g);
    p.drawPath(ridge);
  }
}

// The back row draws full-height buildings, and the front row draws them at 80% of that height in
// a darker wall colour and adds windows. The first building starts 2% left of the image, so it is
// clipped at the edge. Buildings are spaced 0.4% of the width apart until x passes w.
void drawSkyline(QPainter& p, std::mt19937& rng, int w, int h, int hue) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int layer = 0; layer < 2; ++layer) {
    const QColor wall = QColor::fromHsv((hue + 200) % 360, 60 + 40 * layer, 110 - 50 * layer);
    double x = -w * 0.02;
    while (x < w) {
      const double bw = w * (0.04 + 0.07 * u(rng));
      const double bh = h * (0.25 + 0.4 * u(rng)) * (layer ? 0.8 : 1.0);
      const QRectF b(x, h - bh, bw, bh);
      p.setBrush(wall);
      p.drawRect(b);
      if (layer == 1) {
        // Lit windows: many small bright marks, the detail a night photo has.
        const double cell = std::max(4.0, w / 160.0);
        for (double wy = b.top() + cell; wy < h - cell; wy += cell * 2)
          for (double wx = b.left() + cell * 0.6; wx < b.right() - cell; wx += cell * 1.6)
            if (u(rng) < 0.45) {
              p.setBrush(QColor::fromHsv(45 + int(u(rng) * 20), 120, 200 + int(u(rng) * 55)));
              p.drawRect(QRectF(wx, wy, cell * 0.8, cell));
            }
      }
      x += bw + w * 0.004;
    }
  }
}

// Draws 14 translucent discs, with alpha 110. Every third disc (i = 0, 3, 6, 9, 12, five in all)
// is drawn as an outline with a pen 2% of the height wide.
void drawRings(QPainter& p, std::mt19937& rng, int w, int h, int hue) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < 14; ++i) {
    const QPointF c(w * u(rng), h * (0.2 + 0.8 * u(rng)));
    const double r = h * (0.08 + 0.3 * u(rng));
    const QColor col = QColor::fromHsv((hue + 150 + int(u(rng) * 120)) % 360, 160, 220, 110);
    if (i % 3 == 0) {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(col, h * 0.02));
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(col);
    }
    p.drawEllipse(c, r, r);
  }
  p.setPen(Qt::NoPen);
}

QImage renderPhoto(const Picture& pic) {
  // The arithmetic is 32-bit unsigned and wraps, and the +17 gives seed 0 a nonzero state.
  std::mt19937 rng(pic.seed * 2654435761u + 17);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int w = pic.width, h = pic.height;
  const int hue = hueFor(pic.seed);

  // The RGB32 format is what later lets each scan line be treated as an array of QRgb.
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);

  QLinearGradient sky(0, 0, 0, h);
  sky.setColorAt(0.0, QColor::fromHsv(hue, 170, 120));
  sky.setColorAt(0.55, QColor::fromHsv((hue + 40) % 360, 120, 235));
  sky.setColorAt(1.0, QColor::fromHsv((hue + 70) % 360, 60, 255));
  p.fillRect(img.rect(), sky);

  // The sun's centre falls in the middle 60% of the width and between 18% and 38% of the height.
  const QPointF sun(w * (0.2 + 0.6 * u(rng)), h * (0.18 + 0.2 * u(rng)));
  const double sunR = h * (0.08 + 0.06 * u(rng));
  QRadialGradient glow(sun, sunR * 3.5);
  glow.setColorAt(0.0, QColor(255, 250, 220, 255));
  glow.setColorAt(0.3, QColor(255, 230, 170, 160));
  glow.setColorAt(1.0, QColor(255, 220, 160, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(glow);
  p.drawEllipse(sun, sunR * 3.5, sunR * 3.5);

  // Bokeh: translucent discs give the picture real detail, so its JPEG
  // weighs what a photo would rather than a few kilobytes.
  for (int i = 0; i < 160; ++i) {
    const double r = h * (0.004 + 0.03 * u(rng));
    QColor c = QColor::fromHsv((hue + int(u(rng) * 90)) % 360, 90, 255, 30 + int(u(rng) * 70));
    p.setBrush(c);
    p.drawEllipse(QPointF(w * u(rng), h * 0.7 * u(rng)), r, r);
  }

  // Three scene kinds, so pictures differ in shape and not only in colour.
  switch (pic.seed % 3) {
    case 0:
      drawRidges(p, rng, w, h, hue);
      break;
    case 1:
      drawSkyline(p, rng, w, h, hue);
      break;
    default:
      drawRings(p, rng, w, h, hue);
      break;
  }

  // Fine grain, as a camera sensor adds.
  p.end();
  // A xorshift is plenty for noise and much cheaper per pixel than the
  // Mersenne Twister.
  std::uint32_t x32 = pic.seed * 2246822519u + 1;
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      x32 ^= x32 << 13;
      x32 ^= x32 >> 17;
      x32 ^= x32 << 5;
      // x32 % 13 lies in 0..12, so d is between -6 and +6. The same offset goes to all three
      // channels, which changes brightness without shifting hue, and clamping keeps each channel
      // within 0..255.
      const int d = int(x32 % 13) - 6;
      const QRgb c = line[x];
      line[x] =
          qRgb(std::clamp(qRed(c) + d, 0, 255), std::clamp(qGreen(c) + d, 0, 255), std::clamp(qBlue(c) + d, 0, 255));
    }
  }
  // begin() resets the painter's settings, so the render hints must be set again here.
  p.begin(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  drawCaption(p, QRectF(img.rect()), pic, Qt::white);
  return img;
}

// The mt19937 here is seeded differently from the one in renderPhoto. The pie is chosen when (seed
// / 4) % 2 is 1, which is seeds 4–7, 12–15 and so on.
QImage renderDiagram(const Picture& pic) {
  std::mt19937 rng(pic.seed * 40503u + 5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int w = pic.width, h = pic.height;
  const int hue = hueFor(pic.seed);

  QImage img(w, h, QImage::Format_RGB32);
  img.fill(QColor::fromHsv(hue, 18, 250));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);

  if ((pic.seed / 4) % 2 == 1) {
    // A pie, so not every diagram is a bar chart.
    const QRectF pieBox(w * 0.5 - h * 0.28, h * 0.06, h * 0.56, h * 0.56);
    const int slices = 3 + int(u(rng) * 4);
    // Qt measures angles in sixteenths of a degree, so 5760 is a full circle. Each slice takes
    // 20–60% of what is left, and the last slice takes the remainder, so the spans add up to
    // exactly 5760. For example, with 3 slices: 2880, then 864, then 2016.
    int start = int(u(rng) * 5760);
    int left = 5760;
    for (int i = 0; i < slices; ++i) {
      const int span = i + 1 == slices ? left : int(left * (0.2 + 0.4 * u(rng)));
      p.setPen(QPen(Qt::white, std::max(2.0, h / 200.0)));
      p.setBrush(QColor::fromHsv((hue + i * 360 / slices) % 360, 150, 210));
      p.drawPie(pieBox, start, span);
      start += span;
      left -= span;
    }
  } else {
    // The plot's bottom edge is at 60% of the height, just above the caption, which starts at 62%.
    const QRectF plot(w * 0.08, h * 0.1, w * 0.84, h * 0.5);
    p.setPen(QPen(QColor::fromHsv(hue, 30, 200), std::max(1.0, h / 400.0)));
    for (int i = 0; i <= 4; ++i) {
      const double y = plot.top() + plot.height() * i / 4;
      p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    // Between 5 and 10 bars are drawn. Each bar fills 70% of its slot, with 15% left on each side.
    const int bars = 5 + int(u(rng) * 6);
    const double slot = plot.width() / bars;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < bars; ++i) {
      const double v = 0.2 + 0.8 * u(rng);
      const QRectF bar(plot.left() + slot * (i + 0.15), plot.bottom() - plot.height() * v, slot * 0.7,
                       plot.height() * v);
      p.setBrush(QColor::fromHsv((hue + i * 360 / bars) % 360, 150, 210));
      p.drawRoundedRect(bar, slot * 0.06, slot * 0.06);
    }
    // A trend line over the bars makes each diagram's silhouette unique.
    QPainterPath trend;
    // Each trend point sits at the centre of its bar's slot, between 10% and 70% of the way down
    // the plot.
    for (int i = 0; i < bars; ++i) {
      const QPointF pt(plot.left() + slot * (i + 0.5), plot.top() + plot.height() * (0.1 + 0.6 * u(rng)));
      if (i == 0)
        trend.moveTo(pt);
      else
        trend.lineTo(pt);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromHsv((hue + 180) % 360, 200, 120), std::max(2.0, h / 120.0)));
    p.drawPath(trend);
  }

  drawCaption(p, QRectF(img.rect()), pic, QColor::fromHsv(hue, 160, 70));
  return img;
}

// A logo uses no random generator, so its seed only sets the hue. The background stays transparent
// outside the disc. The drawn text is substr(0, 1) of the label, or "O" when the label is empty.
QImage renderLogo(const Picture& pic) {
  const int w = pic.width, h = pic.height;
  const int hue = hueFor(pic.seed);
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF disc(w * 0.04, h * 0.04, w * 0.92, h * 0.92);
  QLinearGradient g(disc.topLeft(), disc.bottomRight());
  g.setColorAt(0, QColor::fromHsv(hue, 200, 230));
  g.setColorAt(1, QColor::fromHsv((hue + 50) % 360, 220, 150));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(disc);
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setBold(true);
  f.setPixelSize(int(h * 0.55));
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(disc, Qt::AlignCenter, qs(pic.label.empty() ? std::string("O") : pic.label.substr(0, 1)));
  return img;
}

}  // namespace

// The Photo case breaks out of the switch, so it, and any value not listed in the switch, goes on
// to renderPhoto below.
QImage renderPicture(const Picture& picture) {
  switch (picture.style) {
    case Picture::Style::Diagram:
      return renderDiagram(picture);
    case Picture::Style::Logo:
      return renderLogo(picture);
    case Picture::Style::Photo:
      break;
  }
  return renderPhoto(picture);
}

// The format is named explicitly, so the suffix of path does not matter. A JPEG is written at
// quality 85 from an RGB32 copy, since JPEG stores no alpha channel and a logo's image is ARGB.
// The function returns false when QImageWriter fails to open or encode the file.
bool writePicture(const Picture& picture, const QString& path) {
  const QImage img = renderPicture(picture);
  QImageWriter writer(path, picture.jpeg ? QByteArrayLiteral("jpeg") : QByteArrayLiteral("png"));
  if (picture.jpeg) {
    writer.setQuality(85);
    writer.setOptimizedWrite(true);
  }
  return writer.write(picture.jpeg ? img.convertToFormat(QImage::Format_RGB32) : img);
}

}  // namespace orvanta::deckgen
