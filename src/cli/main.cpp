// orvanta-split: the cutter for scripts, servers and benchmarks.

#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cut_plan.h"
#include "cutter.h"
#include "deck_workers.h"
#include "error_trap.h"
#include "file_checks.h"
#include "naming.h"
#include "office_process.h"
#include "opc_package.h"
#include "piece_file.h"
#include "run_output.h"

namespace {

// Interrupted or told to stop, the program leaves no half-written piece: the
// temporary file goes, then the signal takes its usual course, so that the
// caller sees the program ended by it (a shell reports 130 or 143, and a
// shell loop stops at Ctrl-C).
volatile sig_atomic_t g_stopSignal = 0;

extern "C" void onTerminatingSignal(int sig) {
  orvanta::RemoveUnfinishedPieces();
  std::signal(sig, SIG_DFL);
  // LibreOffice runs in a session of its own, which the terminal's signals
  // do not reach: end it, let the cut unwind (which removes its temporary
  // folder) and stop after that file. A second signal ends us at once.
  if (orvanta::EndOfficeRuns() > 0) {
    g_stopSignal = sig;
    return;
  }
  std::raise(sig);
}

void handleTerminatingSignals() {
  struct sigaction action {};
  action.sa_handler = onTerminatingSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, sig);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored by whoever started us (nohup, a background job of a
    // script) stays ignored.
    struct sigaction before {};
    if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
  // Beyond a file-size limit (ulimit -f) a write then fails like a full disk
  // and is reported, instead of ending the program with a piece half written.
  std::signal(SIGXFSZ, SIG_IGN);
}

class ConsoleHost : public orvanta::CutterHost {
 public:
  explicit ConsoleHost(orvanta::cli::RunOutput& output) : output_(output) {}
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
    output_.failure(out);
    ++failures;
  }
  bool waitForSource(const std::string& path) override {
    // Scripts must not hang on a typo: report and go on with the next file.
    orvanta::ShowApplicationError(*this, orvanta::tags::kCutFileByInterval,
                                  orvanta::GetFileName(path) + ": The file " + path + " does not exist", 100);
    return false;
  }
  void slideTaken(int taken, int count) override { output_.slideTaken(taken, count); }
  void pieceSaved(const std::string& path) override { output_.pieceSaved(path); }
  orvanta::PieceFormat pieceFormat() const override { return format; }
  void warning(const std::string& text) override { output_.warning(text); }

  orvanta::PieceFormat format = orvanta::PieceFormat::Same;
  int failures = 0;

 private:
  orvanta::cli::RunOutput& output_;
};

// The plan's pieces as the output reports them.
std::vector<orvanta::cli::PieceRecord> pieceRecords(const orvanta::CutPlan& plan) {
  std::vector<orvanta::cli::PieceRecord> records;
  for (const auto& piece : plan.pieces) {
    records.push_back(
        orvanta::cli::PlannedPieceRecord(piece.path, {piece.slides.begin(), piece.slides.end()}, piece.label));
  }
  return records;
}

// What a cut by ranges or sections does not show by its pieces alone.
void notePlan(const std::string& path, const orvanta::CutPlan& plan, const std::string& labelKind,
              orvanta::cli::RunOutput& output) {
  const std::string name = orvanta::GetFileName(path);
  if (plan.deckHasNoSections) output.note(name + ": no sections; one piece with every slide");
  for (const std::string& left : plan.leftOut) {
    output.note(name + ": " + labelKind + " " + left + " holds no slide; no piece for it");
  }
}

}  // namespace

int main(int argc, char** argv) {
  orvanta::opc::PinLocalTimeZone();
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("orvanta-split"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ORVANTA_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Cuts presentations (.pptx .pptm .ppsx .ppsm .potx .potm) into pieces of N slides.\n"
                     "Deck.pptx gives Deck-0001.pptx, Deck-0002.pptx, ... in the output folder.\n"
                     "PowerPoint 97-2003 (.ppt .pps .pot) and OpenDocument (.odp .otp) decks are cut through "
                     "LibreOffice."));
  // Our own help and version options rather than addHelpOption(), which
  // also brings --help-all and with it Qt's options that mean nothing here.
  QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                          QStringLiteral("Displays help on commandline options."));
  QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                             QStringLiteral("Displays version information."));
  QCommandLineOption every(QStringList{QStringLiteral("e"), QStringLiteral("every")},
                           QStringLiteral("Slides per piece (default 3; 0 or less: one piece with every slide)."),
                           QStringLiteral("N"), QStringLiteral("3"));
  QCommandLineOption out(QStringList{QStringLiteral("o"), QStringLiteral("out")},
                         QStringLiteral("Folder for the pieces (default: the current folder)."), QStringLiteral("DIR"),
                         QStringLiteral("."));
  QCommandLineOption format(
      QStringLiteral("format"),
      QStringLiteral("Pieces of a 97-2003 or OpenDocument deck: \"same\" as the deck (default; "
                     "needs LibreOffice twice) or \"pptx\" (Office Open XML: faster, keeps more)."),
      QStringLiteral("same|pptx"), QStringLiteral("same"));
  QCommandLineOption ranges(QStringLiteral("ranges"),
                            QStringLiteral("One piece per slide range, in the order given, e.g. \"1-5,6,9-12,20-\" "
                                           "(instead of --every)."),
                            QStringLiteral("LIST"));
  QCommandLineOption sections(QStringLiteral("sections"),
                              QStringLiteral("One piece per section of the deck (instead of --every)."));
  QCommandLineOption dryRun(QStringLiteral("dry-run"),
                            QStringLiteral("Prints the pieces each file would give, with their slides, and writes "
                                           "nothing."));
  QCommandLineOption jobs(QStringList{QStringLiteral("j"), QStringLiteral("jobs")},
                          QStringLiteral("Files cut at once (default: the number of cores)."), QStringLiteral("N"));
  QCommandLineOption worker(QString::fromLatin1(orvanta::cli::kWorkerOption), QString(), QStringLiteral("FD"));
  worker.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOptions({help, version, every, ranges, sections, out, format, dryRun, jobs, worker});
  const orvanta::cli::OutputOptions outputOptions(parser);
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Presentations to cut."),
                               QStringLiteral("FILE..."));
  // process() would end the program with status 1 on a bad argument; scripts
  // tell bad arguments (2) from failed cuts (1).
  if (!parser.parse(QCoreApplication::arguments())) {
    std::cerr << "orvanta-split: " << parser.errorText().toStdString() << "\n";
    return 2;
  }
  if (parser.isSet(help)) {
    std::cout << parser.helpText().toStdString();
    return 0;
  }
  if (parser.isSet(version)) {
    std::cout << "orvanta-split " << ORVANTA_VERSION << "\n" << ORVANTA_LICENSE_LINE << "\n";
    return 0;
  }

  if (int(parser.isSet(every)) + int(parser.isSet(ranges)) + int(parser.isSet(sections)) > 1) {
    std::cerr << "orvanta-split: --every, --ranges and --sections are different ways to cut; give one of them\n";
    return 2;
  }
  bool ok = false;
  const int interval = parser.value(every).trimmed().toInt(&ok);
  if (!ok) {
    std::cerr << "orvanta-split: --every needs a whole number, not \"" << parser.value(every).toStdString() << "\"\n";
    return 2;
  }
  orvanta::CutRequest request = orvanta::CutRequest::Every(interval);
  std::string labelKind;
  if (parser.isSet(ranges)) {
    try {
      request = orvanta::CutRequest::InRanges(orvanta::ParseSlideRanges(parser.value(ranges).toStdString()));
    } catch (const orvanta::Failure& e) {
      std::cerr << "orvanta-split: --ranges: " << e.what() << "\n";
      return 2;
    }
    labelKind = "range";
  } else if (parser.isSet(sections)) {
    request = orvanta::CutRequest::BySections();
    labelKind = "section";
  }
  const QStringList files = parser.positionalArguments();
  if (files.isEmpty()) {
    std::cerr << "orvanta-split: no presentation given (see --help)\n";
    return 2;
  }
  std::string folder = parser.value(out).toStdString();
  if (const std::string problem = orvanta::DescribeFolderProblem(folder); !problem.empty()) {
    std::cerr << "orvanta-split: the output folder " << folder << " " << problem << "\n";
    return 2;
  }

  const QString formatText = parser.value(format).trimmed().toLower();
  orvanta::PieceFormat pieceFormat = orvanta::PieceFormat::Same;
  if (formatText == QStringLiteral("pptx")) {
    pieceFormat = orvanta::PieceFormat::OfficeOpenXml;
  } else if (formatText != QStringLiteral("same")) {
    std::cerr << "orvanta-split: --format is \"same\" or \"pptx\", not \"" << parser.value(format).toStdString()
              << "\"\n";
    return 2;
  }

  int jobCount = QThread::idealThreadCount();
  if (parser.isSet(jobs)) {
    jobCount = parser.value(jobs).trimmed().toInt(&ok);
    if (!ok || jobCount < 1) {
      std::cerr << "orvanta-split: -j needs a whole number of 1 or more, not \"" << parser.value(jobs).toStdString()
                << "\"\n";
      return 2;
    }
  }
  const bool isWorker = parser.isSet(worker);
  if (!isWorker && jobCount > 1 && files.size() > 1) {
    // Each worker is told exactly what was asked here, already checked.
    std::vector<std::string> options{"--out", folder, "--format", formatText.toStdString()};
    if (parser.isSet(ranges)) {
      options.insert(options.end(), {"--ranges", parser.value(ranges).toStdString()});
    } else if (parser.isSet(sections)) {
      options.emplace_back("--sections");
    } else {
      options.insert(options.end(), {"--every", std::to_string(interval)});
    }
    if (outputOptions.quiet(parser)) options.emplace_back("--quiet");
    if (outputOptions.mode(parser) == orvanta::cli::OutputMode::Json) options.emplace_back("--json");
    if (parser.isSet(dryRun)) options.emplace_back("--dry-run");
    std::vector<std::string> decks;
    for (const QString& f : files) decks.push_back(f.toStdString());
    return orvanta::cli::RunDeckWorkers(argv[0], options, decks, jobCount,
                                        orvanta::cli::ProgressDisplay::onStandardError(outputOptions.quiet(parser)));
  }

  orvanta::cli::RunOutput output(
      outputOptions.mode(parser),
      isWorker ? std::nullopt : orvanta::cli::ProgressDisplay::onStandardError(outputOptions.quiet(parser)),
      static_cast<int>(files.size()), interval);
  const int countsFd = isWorker ? parser.value(worker).toInt(&ok) : -1;
  // A worker whose parent is gone goes on and ends normally, its pieces
  // complete, rather than die on the first line it writes.
  if (isWorker) std::signal(SIGPIPE, SIG_IGN);
  if (isWorker && ok && countsFd >= 0) {
    output.onCounts([countsFd](const orvanta::cli::ProgressCounts& counts) {
      const std::string line = std::to_string(counts.slidesCut) + " " + std::to_string(counts.piecesWritten) + "\n";
      // The parent only draws them: a lost line costs nothing.
      [[maybe_unused]] const ssize_t written = write(countsFd, line.data(), line.size());
    });
  }
  ConsoleHost host(output);
  host.format = pieceFormat;
  handleTerminatingSignals();
  const bool planOnly = parser.isSet(dryRun);
  for (const QString& f : files) {
    const std::string path = f.toStdString();
    output.deckStarted(path);
    if (planOnly) {
      try {
        const orvanta::CutPlan plan = orvanta::PlanFileCut(path, request, folder + "/", pieceFormat);
        notePlan(path, plan, labelKind, output);
        output.dryRun(pieceRecords(plan), plan.slideCount, labelKind);
      } catch (const orvanta::Failure& e) {
        output.failure(orvanta::GetFileName(path) + ": " + e.what());
        ++host.failures;
      }
    } else {
      // Every N slides is exactly the cut the window makes (its
      // CutFileByInterval is this call). The plan, not the order of the
      // cutter's notices, tells which slides each piece holds: a piece is
      // reported once written, while the next is under way.
      const orvanta::CutPlan plan = orvanta::CutFile(path, request, folder + "/", host);
      if (request.by != orvanta::CutRequest::By::Interval) notePlan(path, plan, labelKind, output);
      output.piecesPlanned(pieceRecords(plan), plan.slideCount);
    }
    output.deckFinished();
    if (g_stopSignal != 0) raise(g_stopSignal);
  }
  output.finish();
  return host.failures == 0 ? 0 : 1;
}
