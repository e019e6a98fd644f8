// The Orvanta mark: a deck of slides cut into two smaller decks. Shared by
// the application icon and the splash picture so both tell the same story.
#pragma once

#include <QImage>
#include <QRectF>

class QPainter;

namespace orvanta::assets {

// How much to draw. Small sizes keep one line of text per slide and cut
// with a solid bar: more text lines, the dashes and the scissors would only
// turn into mush there.
enum class Detail { Small, Full };

// Draws the two decks and the cut line inside `box` (a square). With `snap`,
// card edges are put on whole device pixels so small icons stay sharp.
void paintMark(QPainter& p, const QRectF& box, Detail detail, bool snap);

// The application icon at `size` pixels. Opaque icons fill every pixel (for
// places that show icons without alpha); the others are a rounded tile on
// transparency.
QImage renderIcon(int size, bool opaque);

}  // namespace orvanta::assets
