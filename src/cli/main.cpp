// orvanta-split: the cutter for scripts, servers and benchmarks.

#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

#include "arguments.h"
#include "cut_plan.h"
#include "cutter.h"
#include "deck_workers.h"
#include "error_trap.h"
#include "file_checks.h"
#include "naming.h"
#include "office_process.h"
#include "opc_package.h"
#include "piece_file.h"
#include "run_ledger.h"
#include "run_output.h"
#include "terminal_text.h"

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
  // do not reach, for as long as a 97-2003 deck is cut: end it first, then
  // its private folder can go.
  orvanta::EndOfficeRuns();
  orvanta::RemovePrivateFolders();
  std::raise(sig);
}

// Every catchable signal whose default is to end the program: whichever
// ends it (a closed pipe on standard output included), no unfinished piece
// stays behind.
std::vector<int> terminatingSignals() {
  std::vector<int> caught{SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGPIPE, SIGUSR1, SIGUSR2,
                          SIGALRM, SIGXCPU, SIGPROF, SIGVTALRM, SIGIO,   SIGPWR,  SIGSTKFLT};
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) caught.push_back(sig);
  return caught;
}

void handleTerminatingSignals() {
  struct sigaction action {};
  action.sa_handler = onTerminatingSignal;
  sigemptyset(&action.sa_mask);
  const std::vector<int> caught = terminatingSignals();
  for (int sig : caught) sigaddset(&action.sa_mask, sig);
  for (int sig : caught) {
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

// A planned piece as the output reports it.
orvanta::cli::PieceRecord pieceRecord(const orvanta::PlannedPiece& piece) {
  return orvanta::cli::PlannedPieceRecord(piece.path, {piece.slides.begin(), piece.slides.end()}, piece.label);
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
  void plannedPieceSaved(const orvanta::PlannedPiece& piece) override { output_.pieceSaved(pieceRecord(piece)); }
  void piecesConverted(int converted, int total) override { output_.piecesConverted(converted, total); }
  orvanta::PieceFormat pieceFormat() const override { return format; }
  void warning(const std::string& text) override { output_.warning(text); }
  std::string claimPieces(const std::string& sourcePath, const std::vector<std::string>& pieces) override {
    return ledger ? ledger->claim(listPosition, sourcePath, pieces) : std::string();
  }

  orvanta::PieceFormat format = orvanta::PieceFormat::Same;
  int failures = 0;
  orvanta::RunLedger* ledger = nullptr;
  int listPosition = 0;  // of the deck being cut, from 0

 private:
  orvanta::cli::RunOutput& output_;
};

// The plan's pieces as the output reports them.
std::vector<orvanta::cli::PieceRecord> pieceRecords(const orvanta::CutPlan& plan) {
  std::vector<orvanta::cli::PieceRecord> records;
  for (const auto& piece : plan.pieces) records.push_back(pieceRecord(piece));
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

  const orvanta::cli::Arguments args =
      orvanta::cli::ParseArguments(QCoreApplication::arguments(), QThread::idealThreadCount());
  if (args.exitStatus) {
    (*args.exitStatus == 0 ? std::cout : std::cerr) << args.message;
    return *args.exitStatus;
  }
  const bool isWorker = args.isWorker;
  if (!isWorker && args.jobs > 1 && args.files.size() > 1) {
    std::optional<orvanta::RunLedger> ledger;
    if (!args.dryRun) {
      try {
        ledger.emplace(args.files);
      } catch (const orvanta::Failure& e) {
        std::cerr << "orvanta-split: " << orvanta::cli::Printable(e.what()) << "\n";
        return 1;
      }
    }
    return orvanta::cli::RunDeckWorkers(argv[0], args.workerOptions, args.files, args.jobs, ledger ? &*ledger : nullptr,
                                        orvanta::cli::ProgressDisplay::onStandardError(args.quiet));
  }

  orvanta::cli::RunOutput output(args.outputMode,
                                 isWorker ? std::nullopt : orvanta::cli::ProgressDisplay::onStandardError(args.quiet),
                                 static_cast<int>(args.files.size()));
  const int countsFd = args.countsFd;
  // A worker whose parent is gone goes on and ends normally, its pieces
  // complete, rather than die on the first line it writes.
  if (isWorker) std::signal(SIGPIPE, SIG_IGN);
  if (isWorker && countsFd >= 0) {
    output.onCounts([countsFd](const orvanta::cli::ProgressCounts& counts) {
      const std::string line = std::to_string(counts.slidesCut) + " " + std::to_string(counts.piecesWritten) + "\n";
      // The parent only draws them: a lost line costs nothing.
      [[maybe_unused]] const ssize_t written = write(countsFd, line.data(), line.size());
    });
  }
  ConsoleHost host(output);
  host.format = args.pieceFormat;
  std::optional<orvanta::RunLedger> ledger;
  if (args.dryRun) {
    // Nothing is written.
  } else if (isWorker && !args.runLedger.empty()) {
    ledger.emplace(orvanta::RunLedger::Join(args.runLedger));
    host.listPosition = args.listPosition;
  } else if (!isWorker) {
    try {
      ledger.emplace(args.files);
    } catch (const orvanta::Failure& e) {
      std::cerr << "orvanta-split: " << orvanta::cli::Printable(e.what()) << "\n";
      return 1;
    }
  }
  host.ledger = ledger ? &*ledger : nullptr;
  handleTerminatingSignals();
  const bool planOnly = args.dryRun;
  for (const std::string& path : args.files) {
    output.deckStarted(path);
    if (planOnly) {
      try {
        const orvanta::CutPlan plan = orvanta::PlanFileCut(path, args.request, args.folder + "/", args.pieceFormat);
        notePlan(path, plan, args.labelKind, output);
        output.dryRun(pieceRecords(plan), plan.slideCount, args.labelKind);
      } catch (const orvanta::Failure& e) {
        output.failure(orvanta::GetFileName(path) + ": " + e.what());
        ++host.failures;
      }
    } else {
      // Every N slides is exactly the cut the window makes (its
      // CutFileByInterval is this call). Each saved piece comes with its
      // slides from the plan.
      const orvanta::CutPlan plan = orvanta::CutFile(path, args.request, args.folder + "/", host);
      if (args.request.by != orvanta::CutRequest::By::Interval) notePlan(path, plan, args.labelKind, output);
      output.deckSlides(plan.slideCount);
      if (ledger && !isWorker) ledger->settled(host.listPosition++);
    }
    output.deckFinished();
    if (g_stopSignal != 0) raise(g_stopSignal);
  }
  output.finish();
  return host.failures == 0 ? 0 : 1;
}
