// The pointing-hand mouse pointer the window uses over its list, written as
// a Windows cursor file because that is what the window reads.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>

namespace orvanta::assets {

// 32x32 ARGB picture of a hand pointing up with its index finger.
QImage renderHandCursor();

// Where the click lands: the tip of the index finger in renderHandCursor().
QPoint handCursorHotSpot();

// A .CUR file: one 32x32 image, 32-bit BGRA plus the 1-bit AND mask, with
// the hot spot in the directory entry. `image` must be 32x32.
QByteArray encodeCursor(const QImage& image, QPoint hotSpot);

}  // namespace orvanta::assets
