#pragma once
// How readable text is on a rendered control: WCAG's contrast ratio between
// the commonest colour of an area (its background) and the colour that
// stands out most from it (its text).

#include <QImage>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <map>

namespace orvanta::testing {

inline double luminance(QRgb c) {
  auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

inline double contrast(QRgb a, QRgb b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

inline QRgb commonestColour(const QImage& image, const QRect& area) {
  std::map<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y) | 0xff000000u];
  return std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

inline double textContrast(const QImage& image, const QRect& area) {
  const QRgb background = commonestColour(image, area);
  double best = 1;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) best = std::max(best, contrast(image.pixel(x, y), background));
  return best;
}

}  // namespace orvanta::testing
