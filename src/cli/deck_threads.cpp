#include "deck_threads.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvanta::cli {

namespace {

struct HeldDeck {
  std::vector<OutputCall> calls;
  bool started = false, ended = false, finished = false;
};

class DeckQueue {
 public:
  DeckQueue(const DeckThreadsRun& run, const DeckCutter& cut) : run_(run), cut_(cut), decks_(run.paths.size()) {}

  // One thread's share: the next deck not yet taken, until none is left or
  // the run is stopped.
  void work() {
    for (;;) {
      std::size_t index = 0;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (next_ >= decks_.size() || run_.stop.cancelled()) break;
        index = next_++;
        decks_[index].started = true;
      }
      // Only this thread touches the deck's calls until it is marked ended.
      std::vector<OutputCall>& calls = decks_[index].calls;
      const bool finished = cut_(index, [&calls](OutputCall call) { calls.push_back(std::move(call)); });
      const std::lock_guard<std::mutex> lock(mutex_);
      decks_[index].ended = true;
      decks_[index].finished = finished;
      changed_.notify_all();
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    ++threadsDone_;
    changed_.notify_all();
  }

  // Shows the blocks in list order as they become ready; returns once every
  // deck is shown or no thread is left to cut the rest.
  std::size_t show(RunOutput& output, std::optional<ProgressDisplay>& progress, int threads) {
    std::size_t shown = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (shown < decks_.size()) {
      if (decks_[shown].ended && decks_[shown].finished) {
        std::vector<OutputCall> calls = std::move(decks_[shown++].calls);
        lock.unlock();
        if (progress) progress->clear();
        for (const OutputCall& call : calls) call(output);
        lock.lock();
        continue;
      }
      if (threadsDone_ == threads) break;
      changed_.wait_for(lock, std::chrono::milliseconds(100));
      if (progress && run_.counts) {
        lock.unlock();
        progress->update(run_.counts());
        lock.lock();
      }
    }
    return shown;
  }

  const HeldDeck& deck(std::size_t index) const { return decks_[index]; }

 private:
  const DeckThreadsRun& run_;
  const DeckCutter& cut_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<HeldDeck> decks_;
  std::size_t next_ = 0;
  int threadsDone_ = 0;
};

// A deck being cut holds a few descriptors (its source, its output folder,
// each piece being written and its lock, its pieces on writer threads):
// beyond the limit on open files, decks would fail ("Too many open files")
// instead of waiting their turn.
int DecksWithinLimits(int jobs) {
  constexpr long kPerDeck = 12, kReserved = 16;  // standard streams, the signal pipe, libraries
  struct rlimit files {};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return std::max(jobs, 1);
  const long most = (static_cast<long>(files.rlim_cur) - kReserved) / kPerDeck;
  return static_cast<int>(std::clamp<long>(most, 1, std::max(jobs, 1)));
}

}  // namespace

void RunDeckThreads(const DeckThreadsRun& run, const DeckCutter& cut, RunOutput& output,
                    std::optional<ProgressDisplay> progress) {
  DeckQueue queue(run, cut);
  const int threads =
      static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(DecksWithinLimits(run.jobs)), run.paths.size()));
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(threads));
  for (int i = 0; i < threads; ++i) pool.emplace_back([&queue] { queue.work(); });
  std::size_t shown = queue.show(output, progress, threads);
  for (std::thread& thread : pool) thread.join();
  if (progress) progress->clear();
  // What was left when the run was stopped: decks finished before the stop
  // keep their blocks, the others say what became of them.
  for (; shown < run.paths.size(); ++shown) {
    const HeldDeck& deck = queue.deck(shown);
    if (deck.ended && deck.finished) {
      for (const OutputCall& call : deck.calls) call(output);
      continue;
    }
    std::cout.flush();
    std::cerr << "orvanta-split: " << run.paths[shown] << ": "
              << (deck.started ? "stopped before it was finished" : "not split: the run was stopped") << "\n";
  }
}

}  // namespace orvanta::cli
