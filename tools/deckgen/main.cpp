// orvanta-deckgen: writes benchmark decks and the sample decks shipped with
// Orvanta.

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>
#include <exception>

#include "content.h"
#include "pptx_writer.h"

namespace {

using namespace orvanta::deckgen;

// Reads the file size back from disk after the write and reports it in units of 1024 × 1024 bytes,
// so 3145728 bytes prints as 3.00 MB.
void report(const std::string& path, const WriteStats& st, qint64 ms) {
  const qint64 size = QFileInfo(QString::fromStdString(path)).size();
  std::printf("%s: %d slides, %d notes pages, %d media files, %d charts, %.2f MB, %lld ms\n", path.c_str(), st.slides,
              st.notes, st.mediaFiles, st.charts, double(size) / (1024.0 * 1024.0), static_cast<long long>(ms));
}

// Returns def when the option is absent, without range-checking it. When the option is given,
// toInt fails on text that is not a number or does not fit in an int, and any failure or
// out-of-range value ends the process with status 2, the same status as the usage error in main.
int intOption(const QCommandLineParser& p, const QString& name, int def, int min, int max) {
  if (!p.isSet(name)) return def;
  bool ok = false;
  const int v = p.value(name).toInt(&ok);
  if (!ok || v < min || v > max) {
    std::fprintf(stderr, "orvanta-deckgen: --%s must be a whole number from %d to %d\n", name.toUtf8().constData(), min,
                 max);
    std::exit(2);
  }
  return v;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Text in pictures needs fonts, and fonts need a platform; offscreen
  // works on build machines without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("orvanta-deckgen"));
  QGuiApplication::setApplicationVersion(QStringLiteral(ORVANTA_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Writes PowerPoint decks for benchmarks (--out) or the sample decks shipped with Orvanta (--samples)."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOptions({
      {QStringLiteral("slides"), QStringLiteral("Number of slides (default 200)."), QStringLiteral("N")},
      {QStringLiteral("pictures"), QStringLiteral("Number of distinct pictures (default 28)."), QStringLiteral("N")},
      {QStringLiteral("layouts"), QStringLiteral("Number of slide layouts, 1 to 11 (default 6)."), QStringLiteral("N")},
      {QStringLiteral("seed"), QStringLiteral("Seed for the random content (default 1)."), QStringLiteral("N")},
      {QStringLiteral("out"), QStringLiteral("Write one benchmark deck to FILE."), QStringLiteral("FILE")},
      {QStringLiteral("samples"), QStringLiteral("Write the sample decks into DIR."), QStringLiteral("DIR")},
  });
  // process() handles --help, --version and unknown options itself and exits on them, so the code
  // below sees only valid option names.
  parser.process(app);

  const bool samples = parser.isSet(QStringLiteral("samples"));
  const bool out = parser.isSet(QStringLiteral("out"));
  // Equality rejects both cases at once: when both options are given and when neither is.
  if (samples == out) {
    std::fprintf(stderr, "orvanta-deckgen: give either --out FILE or --samples DIR (see --help)\n");
    return 2;
  }

  try {
    if (samples) {
      const QString dir = parser.value(QStringLiteral("samples"));
      // mkpath also succeeds when the directory already exists, so the sample decks simply
      // overwrite files from an earlier run.
      if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "orvanta-deckgen: cannot create %s\n", dir.toUtf8().constData());
        return 1;
      }
      // Each deck is timed on its own. An exception thrown while writing one deck ends the loop,
      // but the decks written before it stay on disk.
      for (const auto& named : sampleDecks()) {
        QElapsedTimer t;
        t.start();
        const std::string path = QDir(dir).filePath(QString::fromStdString(named.fileName)).toStdString();
        const WriteStats st = writeDeck(named.deck, path);
        report(path, st, t.elapsed());
      }
      return 0;
    }
    BenchmarkOptions o;
    o.slides = intOption(parser, QStringLiteral("slides"), 200, 1, 100000);
    o.pictures = intOption(parser, QStringLiteral("pictures"), 28, 0, 10000);
    o.layouts = intOption(parser, QStringLiteral("layouts"), 6, 1, orvanta::deckgen::kLayoutKindCount);
    // intOption parses into an int, so seeds are limited to 0–2147483647 before the cast, and the
    // upper half of the uint32 range cannot be chosen from the command line.
    o.seed = static_cast<std::uint32_t>(intOption(parser, QStringLiteral("seed"), 1, 0, 2147483647));
    // The timer starts before benchmarkDeck runs, so the reported time covers both generating the
    // content and writing it, while the sample timings cover only the writing.
    QElapsedTimer t;
    t.start();
    const std::string path = parser.value(QStringLiteral("out")).toStdString();
    const WriteStats st = writeDeck(benchmarkDeck(o), path);
    report(path, st, t.elapsed());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvanta-deckgen: %s\n", e.what());
    return 1;
  }
}
