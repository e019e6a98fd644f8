#pragma once
// Slide pictures drawn with QPainter. Every picture is a pure function of its
// description, so a deck's media can be rendered one file at a time and
// dropped from memory right after encoding.

#include <QImage>
#include <QString>

#include "deck.h"

namespace orvanta::deckgen {

QImage renderPicture(const Picture& picture);

// Encodes as JPEG or PNG (per picture.jpeg) into `path`; false when the
// encoder or the file fails.
bool writePicture(const Picture& picture, const QString& path);

}  // namespace orvanta::deckgen
