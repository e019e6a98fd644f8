// orvanta-split: the cutter for scripts, servers and benchmarks.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cutter.h"
#include "error_trap.h"
#include "naming.h"

namespace {

class ConsoleHost : public orvanta::CutterHost {
 public:
  void showErrorMessage(const std::string& /*title*/, const std::string& text) override {
    // The window breaks lines at CR LF and at a lone CR; a terminal would
    // overwrite the line at a lone CR, so both become new lines here.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r') {
        out += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      } else {
        out += text[i];
      }
    }
    std::cerr << out << "\n\n";
    ++failures;
  }
  bool waitForSource(const std::string& path) override {
    // Scripts must not hang on a typo: report and go on with the next file.
    orvanta::ShowApplicationError(*this, orvanta::tags::kCutFileByInterval, "The file " + path + " does not exist",
                                  100);
    return false;
  }
  void pieceSaved(const std::string&) override { ++pieces; }
  void warning(const std::string& text) override { std::cerr << "orvanta-split: warning: " << text << "\n"; }

  int failures = 0;
  int pieces = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("orvanta-split"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ORVANTA_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Cuts presentations (.pptx .pptm .ppsx .ppsm .potx .potm) into pieces of N slides.\n"
                     "Deck.pptx gives Deck-0001.pptx, Deck-0002.pptx, ... in the output folder."));
  parser.addHelpOption();
  parser.addVersionOption();
  QCommandLineOption every(QStringList{QStringLiteral("e"), QStringLiteral("every")},
                           QStringLiteral("Slides per piece (default 3; 0 or less: one piece with every slide)."),
                           QStringLiteral("N"), QStringLiteral("3"));
  QCommandLineOption out(QStringList{QStringLiteral("o"), QStringLiteral("out")},
                         QStringLiteral("Folder for the pieces (default: the current folder)."), QStringLiteral("DIR"),
                         QStringLiteral("."));
  parser.addOption(every);
  parser.addOption(out);
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Presentations to cut."),
                               QStringLiteral("FILE..."));
  parser.process(app);

  bool ok = false;
  const int interval = parser.value(every).trimmed().toInt(&ok);
  if (!ok) {
    std::cerr << "orvanta-split: --every needs a whole number, not \"" << parser.value(every).toStdString() << "\"\n";
    return 2;
  }
  const QStringList files = parser.positionalArguments();
  if (files.isEmpty()) {
    std::cerr << "orvanta-split: no presentation given (see --help)\n";
    return 2;
  }
  std::string folder = parser.value(out).toStdString();
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    std::cerr << "orvanta-split: the output folder " << folder << " does not exist\n";
    return 2;
  }

  ConsoleHost host;
  for (const QString& f : files) {
    const std::string path = f.toStdString();
    const int before = host.failures;
    host.pieces = 0;
    orvanta::CutFileByInterval(path, interval, folder + "/", host);
    std::cout << path << ": " << host.pieces << (host.pieces == 1 ? " piece" : " pieces")
              << (host.failures > before ? " (with failures)" : "") << std::endl;
  }
  return host.failures == 0 ? 0 : 1;
}
