// A run over many decks, and the program's signals, over the engine's run
// ledger and signal watcher.

#include "orvanta/run.h"

#include <new>
#include <optional>
#include <utility>

#include "error_trap.h"
#include "file_checks.h"
#include "library_cut.h"
#include "office_process.h"
#include "opc_package.h"
#include "orvanta/signals.h"
#include "run_ledger.h"
#include "stop_signals.h"

namespace orvanta::api {

// ledger is optional so the constructor can build it in its body, after the time zone is pinned,
// and turn its failure into Error.
struct Run::State {
  State(std::vector<std::string> list, std::string into) : decks(std::move(list)), folder(std::move(into)) {}
  std::vector<std::string> decks;
  std::string folder;
  std::optional<RunLedger> ledger;
};

Run::Run(std::vector<std::string> decks, std::string folder)
    : state_(std::make_unique<State>(std::move(decks), std::move(folder))) {
  // Pinned before any cut starts, since pieces are stamped in the local time zone.
  opc::PinLocalTimeZone();
  try {
    // The engine's failure becomes an Error naming no deck.
    state_->ledger.emplace(state_->decks);
  } catch (const orvanta::Failure& e) {
    throw Error(api::Failure{{}, 0, KindOf(e), e.what(), e.what()});
  }
  RemoveDeadPrivateFolders();
}

Run::~Run() = default;

const std::vector<std::string>& Run::decks() const { return state_->decks; }
const std::string& Run::folder() const { return state_->folder; }

// at() throws out_of_range before Settle exists, so a bad index settles nothing; once made, Settle
// tells the ledger this index is done whether CutInto returns or throws.
CutResult Run::cut(std::size_t index, const CutOptions& options) {
  const std::string& path = state_->decks.at(index);
  const detail::LedgerSeat seat{&*state_->ledger, static_cast<int>(index)};
  // However the cut ends, later decks must not wait for names it will
  // never take.
  struct Settle {
    RunLedger& ledger;
    int index;
    ~Settle() { ledger.settled(index); }
  } settle{*state_->ledger, seat.index};
  return detail::CutInto(path, state_->folder, options, seat);
}

void Run::skip(std::size_t index) {
  // An index off the list is ignored.
  if (index < state_->decks.size()) state_->ledger->settled(static_cast<int>(index));
}

std::string folderProblem(const std::string& folder) { return DescribeFolderProblem(folder); }

struct StopOnSignals::Watch {
  explicit Watch(std::function<void(int)> onSignal) : signals(std::move(onSignal)) {}
  StopSignals signals;
};

StopOnSignals::StopOnSignals(std::function<void(int)> onSignal)
    : watch_(std::make_unique<Watch>([onSignal = std::move(onSignal)](int signal) {
        if (onSignal) onSignal(signal);
        EndOfficeRuns();
      })) {}

StopOnSignals::~StopOnSignals() = default;

int StopOnSignals::caught() const { return watch_->signals.caught(); }

void StopOnSignals::endBy(int signal) { StopSignals::EndBy(signal); }

}  // namespace orvanta::api
