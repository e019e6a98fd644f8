// orvanta-split: the cutter for scripts, servers and benchmarks.

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <iostream>
#include <optional>
#include <vector>

#include "arguments.h"
#include "deck_threads.h"
#include "orvanta/orvanta.h"
#include "run_output.h"
#include "terminal_text.h"

namespace {

namespace api = orvanta::api;
using orvanta::cli::OutputCall;
using orvanta::cli::Printable;
using orvanta::cli::RunOutput;
using orvanta::cli::ShowOnOutput;

// A planned piece as the output reports it.
orvanta::cli::PieceRecord pieceRecord(const api::PlannedPiece& piece) {
  return orvanta::cli::PlannedPieceRecord(Printable(piece.path), piece.slides, piece.label);
}

// What the decks of one run share, whichever thread cuts them.
struct RunState {
  explicit RunState(const orvanta::cli::Arguments& arguments) : args(arguments) {}
  const orvanta::cli::Arguments& args;
  api::Run* decks = nullptr;  // none for a dry run
  // Cancelled by a terminating signal: every cut of the run ends at its next slide.
  api::CancelToken stop;
  std::atomic<int> failures{0}, decksDone{0}, slidesCut{0}, piecesWritten{0};
};

// The window's four lines are the window's: a terminal gets one line per
// failure, and --json its values.
void showFailure(const api::Failure& failure, const ShowOnOutput& show) {
  show([record = orvanta::cli::FailureRecord{
            Printable(failure.deck), failure.step, std::string(api::FailureKindName(failure.kind)),
            Printable(failure.message)}](RunOutput& output) { output.failure(record); });
}

// What a deck's cut tells, on its way to the output. Scripts must not hang
// on a typo: a missing deck is reported and the run goes on (no wait).
api::CutEvents consoleEvents(RunState& run, const ShowOnOutput& show, RunOutput* live) {
  api::CutEvents events;
  events.failure = [&run, &show](const api::Failure& failure) {
    showFailure(failure, show);
    ++run.failures;
  };
  events.pieceSaved = [&run, &show](const api::PlannedPiece& piece) {
    ++run.piecesWritten;
    show([record = pieceRecord(piece)](RunOutput& output) { output.pieceSaved(record); });
  };
  events.warning = [&show](const std::string& text) {
    show([text = Printable(text)](RunOutput& output) { output.warning(text); });
  };
  if (live) {
    events.slideTaken = [live](int taken, int count) { live->slideTaken(taken, count); };
    events.piecesConverted = [live](int converted, int total) { live->piecesConverted(converted, total); };
  } else {
    events.slideTaken = [&run, last = 0](int taken, int) mutable {
      run.slidesCut += taken - last;
      last = taken;
    };
  }
  return events;
}

// What a cut by ranges or sections does not show by its pieces alone.
void notePlan(const std::string& path, bool deckHasNoSections, const std::vector<std::string>& leftOut,
              const std::string& labelKind, const ShowOnOutput& show) {
  const std::string name = Printable(path.substr(path.find_last_of('/') + 1));
  if (deckHasNoSections) {
    show([name](RunOutput& output) { output.note(name + ": no sections; one piece with every slide"); });
  }
  for (const std::string& left : leftOut) {
    show([text = name + ": " + labelKind + " " + left + " holds no slide; no piece for it"](RunOutput& output) {
      output.note(text);
    });
  }
}

// The pieces a deck would give, shown without writing anything.
void PlanDeck(RunState& run, const std::string& path, const ShowOnOutput& show) {
  const orvanta::cli::Arguments& args = run.args;
  try {
    const api::Plan plan = api::plan(path, args.request, args.folder);
    notePlan(path, plan.deckHasNoSections, plan.leftOut, args.labelKind, show);
    std::vector<orvanta::cli::PieceRecord> records;
    for (const api::PlannedPiece& piece : plan.pieces) records.push_back(pieceRecord(piece));
    show([records = std::move(records), slides = plan.slideCount, kind = args.labelKind](RunOutput& output) {
      output.dryRun(records, slides, kind);
    });
  } catch (const api::Error& e) {
    showFailure(e.failure(), show);
    ++run.failures;
  }
}

// Cuts (or plans, for a dry run) the deck at `index` of the list. `live` is
// the output when the deck is cut where its progress may be drawn at once.
// False when the run was stopped before the deck was done.
bool CutDeck(RunState& run, std::size_t index, const ShowOnOutput& show, RunOutput* live) {
  const orvanta::cli::Arguments& args = run.args;
  const std::string& path = args.files[index];
  show([shown = Printable(path)](RunOutput& output) { output.deckStarted(shown); });
  if (!run.decks) {
    PlanDeck(run, path, show);
  } else {
    // Every N slides is exactly the cut the window makes. Each saved piece
    // comes with its slides from the plan.
    api::CutOptions options;
    options.request = args.request;
    options.cancel = run.stop;
    options.events = consoleEvents(run, show, live);
    const api::CutResult result = run.decks->cut(index, options);
    if (args.request.by != api::Request::By::Every) {
      // The plan's notes, which the cut's pieces do not carry.
      notePlan(path, result.deckHasNoSections, result.leftOut, args.labelKind, show);
    }
    show([slides = result.slideCount](RunOutput& output) { output.deckSlides(slides); });
  }
  // A deck the stop caught waiting for its names ends without being asked
  // for a stop: it is stopped all the same.
  if (run.stop.cancelled()) return false;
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
    if (!run.stop.cancelled()) call(output);
  };
  for (std::size_t index = 0; index < run.args.files.size() && !run.stop.cancelled(); ++index) {
    CutDeck(run, index, show, &output);
  }
  output.finish();
}

// The decks on -j threads, each deck's lines shown as one block in list order.
void CutSideBySide(RunState& run) {
  RunOutput output(run.args.outputMode, std::nullopt, static_cast<int>(run.args.files.size()));
  orvanta::cli::DeckThreadsRun threads;
  threads.paths.reserve(run.args.files.size());
  for (const std::string& path : run.args.files) threads.paths.push_back(Printable(path));
  threads.jobs = run.args.jobs;
  threads.stop = run.stop;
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
  std::optional<api::Run> decks;
  if (!args.dryRun) {
    try {
      decks.emplace(args.files, args.folder);
    } catch (const api::Error& e) {
      std::cerr << "orvanta-split: " << orvanta::cli::Printable(e.what()) << "\n";
      return 1;
    }
    run.decks = &*decks;
  }
  int endSignal = 0;
  {
    // A terminating signal stops every cut at its next slide; the pieces
    // being written are finished or removed on the way, LibreOffice at work
    // is ended at once, and then the program ends by the signal.
    const api::StopOnSignals stopSignals([&run](int) { run.stop.cancel(); });
    if (args.jobs > 1 && args.files.size() > 1) {
      CutSideBySide(run);
    } else {
      CutOneByOne(run);
    }
    endSignal = stopSignals.caught();
  }
  decks.reset();
  if (endSignal != 0) api::StopOnSignals::endBy(endSignal);
  return run.failures == 0 ? 0 : 1;
}
