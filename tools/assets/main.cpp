// orvanta-assets: draws the program's own pictures at build time (the
// application icon in four sizes, the pointing-hand cursor and the splash
// picture) so the repository carries no binary art.

#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QList>
#include <QSaveFile>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "cursor.h"
#include "mark.h"
#include "splash.h"

namespace {

using namespace orvanta::assets;

[[noreturn]] void fail(const QString& message) {
  std::fprintf(stderr, "orvanta-assets: %s\n", message.toUtf8().constData());
  std::exit(1);
}

void makeFolder(const QString& path) {
  if (!QDir().mkpath(path)) fail(QStringLiteral("cannot create ") + path);
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    fail(QStringLiteral("cannot write ") + path);
}

QByteArray encodePng(const QString& name, const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) fail(QStringLiteral("cannot encode ") + name);
  return bytes;
}

// The window loads the cursor through Qt's image readers, so bytes they
// cannot read, or read differently, must stop the build rather than ship.
void checkCursorReadsBack(const QByteArray& bytes, const QImage& drawn) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  if (!reader.canRead())
    fail(QStringLiteral("Qt cannot read the cursor it was given (") + reader.errorString() + QLatin1Char(')'));
  const QImage read = reader.read().convertToFormat(QImage::Format_ARGB32);
  if (read.size() != drawn.size()) fail(QStringLiteral("the cursor reads back at the wrong size"));
  for (int y = 0; y < read.height(); ++y) {
    for (int x = 0; x < read.width(); ++x) {
      const QRgb a = read.pixel(x, y), b = drawn.pixel(x, y);
      if (qAlpha(a) != qAlpha(b) || (qAlpha(a) != 0 && (a & 0xffffff) != (b & 0xffffff)))
        fail(QStringLiteral("cursor pixel %1,%2 reads back differently").arg(x).arg(y));
    }
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  // Text needs fonts, and fonts need a platform plugin. Offscreen works on
  // build machines without a display and draws the same everywhere.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("orvanta-assets"));
  QGuiApplication::setApplicationVersion(QStringLiteral(ORVANTA_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Draws Orvanta's icons, pointer and splash picture into DIR: icons/orvanta-N.png, "
                     "HAND-M.CUR and Splash/orvanta-splash.png."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOption({QStringLiteral("out"), QStringLiteral("Folder to write into."), QStringLiteral("DIR")});
  parser.process(app);
  if (!parser.isSet(QStringLiteral("out"))) {
    std::fprintf(stderr, "orvanta-assets: give --out DIR (see --help)\n");
    return 2;
  }
  const QString out = QDir::cleanPath(parser.value(QStringLiteral("out")));

  // Everything is drawn and checked before anything is written, so a failed
  // run leaves no fresh-looking outputs that make would take as up to date.
  QList<std::pair<QString, QByteArray>> files;
  auto addPng = [&](const QString& name, const QImage& image) { files.append({name, encodePng(name, image)}); };
  for (int size : {32, 48, 128, 256}) {
    // The smallest size is opaque: some panels and old viewers show
    // 32-pixel icons without their alpha channel.
    addPng(QStringLiteral("icons/orvanta-%1.png").arg(size), renderIcon(size, size == 32));
  }
  addPng(QStringLiteral("Splash/orvanta-splash.png"), renderSplash(QStringLiteral(ORVANTA_VERSION)));
  const QImage hand = renderHandCursor();
  const QByteArray cursor = encodeCursor(hand, handCursorHotSpot());
  checkCursorReadsBack(cursor, hand);
  files.append({QStringLiteral("HAND-M.CUR"), cursor});

  makeFolder(out + QStringLiteral("/icons"));
  makeFolder(out + QStringLiteral("/Splash"));
  for (const auto& [name, bytes] : files) writeBytes(out + QLatin1Char('/') + name, bytes);
  return 0;
}
