// orvanta-split: the cutter for scripts, servers and benchmarks.

#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

#include "arguments.h"
#include "cut_plan.h"
#include "cutter.h"
#include "deck_threads.h"
#include "error_trap.h"
#include "file_checks.h"
#include "naming.h"
#include "office_process.h"
#include "opc_package.h"
#include "run_ledger.h"
#include "run_output.h"
#include "stop_signals.h"

namespace {

using orvanta::cli::OutputCall;
using orvanta::cli::RunOutput;
using orvanta::cli::Shown;
using orvanta::cli::ShowOnOutput;

// A planned piece as the output reports it.
orvanta::cli::PieceRecord pieceRecord(const orvanta::PlannedPiece& piece) {
  return orvanta::cli::PlannedPieceRecord(Shown(piece.path), {piece.slides.begin(), piece.slides.end()}, piece.label);
}

// What the decks of one run share, whichever thread cuts them.
struct RunState {
  explicit RunState(const orvanta::cli::Arguments& arguments) : args(arguments) {}
  const orvanta::cli::Arguments& args;
  orvanta::RunLedger* ledger = nullptr;
  // Set by a terminating signal: every cut of the run ends at its next slide.
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0}, decksDone{0}, slidesCut{0}, piecesWritten{0};
};

class ConsoleHost : public orvanta::CutterHost {
 public:
  ConsoleHost(RunState& run, std::size_t index, const ShowOnOutput& show) : run_(run), index_(index), show_(show) {}
  // The window's four lines are the window's: a terminal gets one line per
  // failure, and --json its values.
  void showErrorMessage(const std::string& /*title*/, const std::string& text) override {
    reportFailure(orvanta::FailureReport{{}, {}, 0, orvanta::ClassifyFailure(text), text, text});
  }
  void reportFailure(const orvanta::FailureReport& report) override {
    show_([record = orvanta::cli::FailureRecord{Shown(report.deck), report.step,
                                                std::string(orvanta::FailureKindName(report.kind)),
                                                Shown(report.message)}](RunOutput& output) { output.failure(record); });
    ++failures;
  }
  bool waitForSource(const std::string& path) override {
    // Scripts must not hang on a typo: report and go on with the next file.
    orvanta::ShowDeckFailure(*this, orvanta::tags::kCutFileByInterval, orvanta::GetFileName(path),
                             "The file " + path + " does not exist", 100);
    return false;
  }
  void slideTaken(int taken, int count) override {
    if (onSlide) onSlide(taken, count);
  }
  void plannedPieceSaved(const orvanta::PlannedPiece& piece) override {
    ++run_.piecesWritten;
    show_([record = pieceRecord(piece)](RunOutput& output) { output.pieceSaved(record); });
  }
  void piecesConverted(int converted, int total) override {
    if (onConverted) onConverted(converted, total);
  }
  orvanta::PieceFormat pieceFormat() const override { return run_.args.pieceFormat; }
  void warning(const std::string& text) override {
    show_([text = Shown(text)](RunOutput& output) { output.warning(text); });
  }
  std::string claimPieces(const std::string& sourcePath, const std::vector<std::string>& pieces) override {
    return run_.ledger ? run_.ledger->claim(static_cast<int>(index_), sourcePath, pieces, &run_.stop) : std::string();
  }
  bool stopRequested() override {
    stopped = stopped || run_.stop.load();
    return stopped;
  }

  int failures = 0;
  bool stopped = false;
  std::function<void(int, int)> onSlide;
  std::function<void(int, int)> onConverted;

 private:
  RunState& run_;
  std::size_t index_;
  const ShowOnOutput& show_;
};

// The plan's pieces as the output reports them.
std::vector<orvanta::cli::PieceRecord> pieceRecords(const orvanta::CutPlan& plan) {
  std::vector<orvanta::cli::PieceRecord> records;
  for (const auto& piece : plan.pieces) records.push_back(pieceRecord(piece));
  return records;
}

// What a cut by ranges or sections does not show by its pieces alone.
void notePlan(const std::string& path, const orvanta::CutPlan& plan, const std::string& labelKind,
              const ShowOnOutput& show) {
  const std::string name = Shown(orvanta::GetFileName(path));
  if (plan.deckHasNoSections) {
    show([name](RunOutput& output) { output.note(name + ": no sections; one piece with every slide"); });
  }
  for (const std::string& left : plan.leftOut) {
    show([text = name + ": " + labelKind + " " + left + " holds no slide; no piece for it"](RunOutput& output) {
      output.note(text);
    });
  }
}

// Cuts (or plans, for a dry run) the deck at `index` of the list. `live` is
// the output when the deck is cut where its progress may be drawn at once.
// False when the run was stopped before the deck was done.
bool CutDeck(RunState& run, std::size_t index, const ShowOnOutput& show, RunOutput* live) {
  const orvanta::cli::Arguments& args = run.args;
  const std::string& path = args.files[index];
  ConsoleHost host(run, index, show);
  if (live) {
    host.onSlide = [live](int taken, int count) { live->slideTaken(taken, count); };
    host.onConverted = [live](int converted, int total) { live->piecesConverted(converted, total); };
  } else {
    host.onSlide = [&run, last = 0](int taken, int) mutable {
      run.slidesCut += taken - last;
      last = taken;
    };
  }
  show([shown = Shown(path)](RunOutput& output) { output.deckStarted(shown); });
  if (args.dryRun) {
    try {
      const orvanta::CutPlan plan = orvanta::PlanFileCut(path, args.request, args.folder + "/", args.pieceFormat);
      notePlan(path, plan, args.labelKind, show);
      show([records = pieceRecords(plan), slides = plan.slideCount, kind = args.labelKind](RunOutput& output) {
        output.dryRun(records, slides, kind);
      });
    } catch (const orvanta::Failure& e) {
      orvanta::ShowDeckFailure(host, {}, orvanta::GetFileName(path), e.what(), 0);
    }
  } else {
    // Every N slides is exactly the cut the window makes (its
    // CutFileByInterval is this call). Each saved piece comes with its
    // slides from the plan.
    const orvanta::CutPlan plan = orvanta::CutFile(path, args.request, args.folder + "/", host);
    if (args.request.by != orvanta::CutRequest::By::Interval) notePlan(path, plan, args.labelKind, show);
    show([slides = plan.slideCount](RunOutput& output) { output.deckSlides(slides); });
    if (run.ledger) run.ledger->settled(static_cast<int>(index));
  }
  run.failures += host.failures;
  // A deck the stop caught waiting for its names ends without being asked
  // for a stop: it is stopped all the same.
  if (host.stopped || run.stop.load()) return false;
  show([](RunOutput& output) { output.deckFinished(); });
  ++run.decksDone;
  return true;
}

// The decks one after the other on this thread, the progress drawn as they go.
void CutOneByOne(RunState& run) {
  RunOutput output(run.args.outputMode, orvanta::cli::ProgressDisplay::onStandardError(run.args.quiet),
                   static_cast<int>(run.args.files.size()));
  // Once stopped, nothing more is shown: the program is about to end by the
  // signal, as it would have at once without a piece to finish.
  const ShowOnOutput show = [&run, &output](OutputCall call) {
    if (!run.stop.load()) call(output);
  };
  for (std::size_t index = 0; index < run.args.files.size() && !run.stop.load(); ++index) {
    CutDeck(run, index, show, &output);
  }
  output.finish();
}

// The decks on -j threads, each deck's lines shown as one block in list order.
void CutSideBySide(RunState& run) {
  RunOutput output(run.args.outputMode, std::nullopt, static_cast<int>(run.args.files.size()));
  orvanta::cli::DeckThreadsRun threads;
  threads.paths.reserve(run.args.files.size());
  for (const std::string& path : run.args.files) threads.paths.push_back(Shown(path));
  threads.jobs = run.args.jobs;
  threads.stop = &run.stop;
  threads.counts = [&run] {
    orvanta::cli::ProgressCounts counts;
    counts.deckCount = static_cast<int>(run.args.files.size());
    counts.decksDone = run.decksDone.load();
    counts.slidesCut = run.slidesCut.load();
    counts.piecesWritten = run.piecesWritten.load();
    return counts;
  };
  orvanta::cli::RunDeckThreads(
      threads, [&run](std::size_t index, const ShowOnOutput& show) { return CutDeck(run, index, show, nullptr); },
      output, orvanta::cli::ProgressDisplay::onStandardError(run.args.quiet));
  output.finish();
}

}  // namespace

int main(int argc, char** argv) {
  orvanta::opc::PinLocalTimeZone();
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("orvanta-split"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ORVANTA_VERSION));

  // The arguments as bytes: QCoreApplication::arguments() would turn a file
  // name that is not UTF-8 into another name.
  const orvanta::cli::Arguments args =
      orvanta::cli::ParseArguments(orvanta::cli::ArgumentsFromBytes(argc, argv), QThread::idealThreadCount());
  if (args.exitStatus) {
    (*args.exitStatus == 0 ? std::cout : std::cerr) << args.message;
    return *args.exitStatus;
  }
  RunState run(args);
  std::optional<orvanta::RunLedger> ledger;
  if (!args.dryRun) {
    try {
      ledger.emplace(args.files);
    } catch (const orvanta::Failure& e) {
      std::cerr << "orvanta-split: " << e.what() << "\n";
      return 1;
    }
    run.ledger = &*ledger;
    // What a run killed outright left in the temporary folder goes now,
    // whether or not this run needs a folder there.
    orvanta::RemoveDeadPrivateFolders();
  }
  int endSignal = 0;
  {
    // A terminating signal stops every cut at its next slide; the pieces
    // being written are finished or removed on the way, LibreOffice at work
    // is ended at once, and then the program ends by the signal.
    const orvanta::StopSignals stopSignals([&run](int) {
      run.stop.store(true);
      orvanta::EndOfficeRuns();
    });
    if (args.jobs > 1 && args.files.size() > 1) {
      CutSideBySide(run);
    } else {
      CutOneByOne(run);
    }
    endSignal = stopSignals.caught();
  }
  ledger.reset();
  if (endSignal != 0) orvanta::StopSignals::EndBy(endSignal);
  return run.failures == 0 ? 0 : 1;
}
