/*
 * Builds the one-line JSON record of a deck's cut and the text form of a piece's slides.
 * ToJsonLine turns a DeckRecord with its pieces, warnings and failures into one compact object,
 * and leaves out a piece's label and slides and the deck's notes when they are empty.
 * PlannedPieceRecord fills a PieceRecord from a slide list and keeps the whole list only when it
 * is not one consecutive run. DescribeSlides reads either form back as text such as "1-3, 7".
 */
#include "json_report.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace orvanta::cli {

namespace {

// File names are bytes in the locale's encoding; QFile turns them into text
// the way the rest of Qt does.
QString fileName(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

QJsonArray texts(const std::vector<std::string>& lines) {
  QJsonArray array;
  for (const auto& line : lines) array.append(QString::fromStdString(line));
  return array;
}

QJsonArray failures(const std::vector<FailureRecord>& records) {
  QJsonArray array;
  for (const FailureRecord& f : records) {
    array.append(QJsonObject{{QStringLiteral("deck"), fileName(f.deck)},
                             {QStringLiteral("step"), f.step},
                             {QStringLiteral("kind"), QString::fromStdString(f.kind)},
                             {QStringLiteral("message"), QString::fromStdString(f.message)}});
  }
  return array;
}

}  // namespace

std::string ToJsonLine(const DeckRecord& deck) {
  QJsonArray pieces;
  for (const auto& piece : deck.pieces) {
    QJsonObject entry{{QStringLiteral("path"), fileName(piece.path)},
                      {QStringLiteral("first_slide"), piece.firstSlide},
                      {QStringLiteral("last_slide"), piece.lastSlide}};
    if (!piece.label.empty()) entry.insert(QStringLiteral("label"), QString::fromStdString(piece.label));
    // Present only for a non-consecutive piece; without it, first_slide to last_slide is the whole
    // piece.
    if (!piece.slides.empty()) {
      QJsonArray slides;
      for (int slide : piece.slides) slides.append(slide);
      entry.insert(QStringLiteral("slides"), slides);
    }
    pieces.append(entry);
  }
  QJsonObject object{{QStringLiteral("path"), fileName(deck.path)},
                     {QStringLiteral("slides"), deck.slides},
                     {QStringLiteral("pieces"), pieces},
                     {QStringLiteral("warnings"), texts(deck.warnings)},
                     {QStringLiteral("failures"), failures(deck.failures)}};
  if (!deck.notes.empty()) object.insert(QStringLiteral("notes"), texts(deck.notes));
  // Compact output holds no line breaks, so each deck is exactly one line.
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

PieceRecord PlannedPieceRecord(const std::string& path, const std::vector<int>& slides, const std::string& label) {
  // An empty list leaves first and last at 0 and slides empty.
  PieceRecord piece{path, 0, 0, {}, label};
  if (slides.empty()) return piece;
  piece.firstSlide = slides.front();
  piece.lastSlide = slides.back();
  // {4,5,6} keeps only 4 and 6; {1,3,4} breaks at 3 ≠ 2, so the full list is kept.
  for (size_t i = 1; i < slides.size(); ++i) {
    if (slides[i] != slides[i - 1] + 1) {
      piece.slides = slides;
      break;
    }
  }
  return piece;
}

std::string DescribeSlides(const PieceRecord& piece) {
  std::vector<int> slides = piece.slides;
  if (slides.empty()) {
    // The s > 0 test keeps a 0-to-0 piece from producing "0"; such a piece describes as "".
    for (int s = piece.firstSlide; s <= piece.lastSlide && s > 0; ++s) slides.push_back(s);
  }
  std::string text;
  for (size_t i = 0; i < slides.size();) {
    size_t end = i;
    while (end + 1 < slides.size() && slides[end + 1] == slides[end] + 1) ++end;
    if (!text.empty()) text += ", ";
    text += std::to_string(slides[i]);
    if (end > i) text.append(1, '-').append(std::to_string(slides[end]));
    i = end + 1;
  }
  return text;
}

}  // namespace orvanta::cli
