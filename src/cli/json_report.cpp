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

}  // namespace

std::string ToJsonLine(const DeckRecord& deck) {
  QJsonArray pieces;
  for (const auto& piece : deck.pieces) {
    pieces.append(QJsonObject{{QStringLiteral("path"), fileName(piece.path)},
                              {QStringLiteral("first_slide"), piece.firstSlide},
                              {QStringLiteral("last_slide"), piece.lastSlide}});
  }
  const QJsonObject object{{QStringLiteral("path"), fileName(deck.path)},
                           {QStringLiteral("slides"), deck.slides},
                           {QStringLiteral("pieces"), pieces},
                           {QStringLiteral("warnings"), texts(deck.warnings)},
                           {QStringLiteral("failures"), texts(deck.failures)}};
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

int FirstSlideOfPiece(int lastSlide, int interval) {
  if (interval <= 0 || lastSlide < 1) return 1;
  return (lastSlide - 1) / interval * interval + 1;
}

}  // namespace orvanta::cli
