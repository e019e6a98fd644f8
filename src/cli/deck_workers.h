#pragma once
// orvanta-split -j N: several decks cut at once, each by a process of its
// own (this same program, told to cut one deck as a worker). A worker's
// standard output and error are held back and printed as one block, in the
// order the decks were given, once it and every deck before it are done, so
// that the output reads exactly as if the decks had been cut one by one.

#include <optional>
#include <string>
#include <vector>

#include "progress_display.h"

namespace orvanta {
class RunLedger;
}

namespace orvanta::cli {

// The hidden option that makes a process a worker: it cuts the decks it is
// given and shows no progress line. With a value other than "-", it writes
// its counts to that file descriptor as they change, a line "<slides cut>
// <pieces written>" each time.
inline constexpr const char* kWorkerOption = "worker";
// The worker's share of the run's ledger of piece names: its folder, and
// the position of the worker's deck in the list, from 0.
inline constexpr const char* kRunLedgerOption = "run-ledger";
inline constexpr const char* kListPositionOption = "list-position";

// Runs `program` with `options`, kWorkerOption and then "--" and one deck,
// for each deck, at most `jobs` at a time. Returns the exit status of the
// whole run: 0 when every worker exited with 0, 1 otherwise. On SIGINT,
// SIGTERM or SIGHUP the signal is passed on to the running workers (which
// remove their unfinished pieces), no further worker is started, and once
// they have ended this process ends by the same signal.
int RunDeckWorkers(const std::string& program, const std::vector<std::string>& options,
                   const std::vector<std::string>& decks, int jobs, RunLedger* ledger,
                   std::optional<ProgressDisplay> progress);

}  // namespace orvanta::cli
