#pragma once
// orvanta-split -j N: several decks cut at once, each on a thread of this
// process. What a deck's cut has to show is held back and shown as one
// block, in the order the decks were given, once it and every deck before
// it are done, so that the output reads exactly as if the decks had been
// cut one by one. The threads are this process's: whatever ends the run
// ends them with it.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "orvanta/cancel.h"
#include "progress_display.h"
#include "run_output.h"

namespace orvanta::cli {

// Something to show of a deck, done on the run's output once it may be.
using OutputCall = std::function<void(RunOutput&)>;
using ShowOnOutput = std::function<void(OutputCall)>;

// Cuts one deck, showing what it has to show through `show` (on the thread
// that cuts it). Returns false when it was stopped before it was finished.
using DeckCutter = std::function<bool(std::size_t index, const ShowOnOutput& show)>;

struct DeckThreadsRun {
  std::vector<std::string> paths;  // the decks, in list order
  int jobs = 1;
  // Read while the run lasts, for the progress line.
  std::function<ProgressCounts()> counts;
  // Once cancelled, no further deck is started.
  api::CancelToken stop;
};

// Runs `cut` for every deck on at most `jobs` threads and shows each deck's
// block on `output` (and the progress line on `progress`, between blocks).
// After a stop, the decks finished before it keep their blocks and the
// others say on standard error that they were stopped or not split.
void RunDeckThreads(const DeckThreadsRun& run, const DeckCutter& cut, RunOutput& output,
                    std::optional<ProgressDisplay> progress);

}  // namespace orvanta::cli
