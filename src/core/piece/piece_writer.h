#pragma once
// A deck's pieces written on threads of their own while the cutter puts
// the next piece together: the zip work of the pieces (most of a cut's
// time) and the XML work of the next overlap on the other cores. Pieces are
// settled in the order they were started. At most capacity() pieces are
// being written, and one more is being put together.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "piece_package.h"

namespace orvanta::engine {

class Deck;

// What saving a presentation leaves to be written: the piece's entries and
// the parts it had to leave out because the source lacks them.
struct PieceToWrite {
  PiecePackage package;
  std::vector<std::string> missingParts;
};

class PieceWriter {
 public:
  // One thread for each core, at most four: more threads buy nothing once
  // every core is busy. Each thread has several pieces queued for it, so
  // that the cutter goes on putting pieces together while a thread is slow
  // with one (a large picture, a disk that stalls) instead of waiting for
  // it. Pieces waiting to be written hold their rewritten parts in memory:
  // beyond `maxPendingBytes` of them the writer counts as full however few
  // pieces it holds.
  static constexpr std::size_t kMaxPendingBytes = std::size_t{64} << 20;
  static constexpr std::size_t kPiecesPerThread = 8;
  // A stop waits for the pieces begun: no more is queued once this much is
  // left to copy (pieces of large videos are queued fewer at a time, one
  // larger than this alone), so that on a slow disk a stop still comes soon.
  static constexpr std::uint64_t kMaxPendingCopied = std::uint64_t{64} << 20;
  PieceWriter();
  // `capacity` pieces at once, on `threads` threads (as many as pieces when
  // 0), holding at most `maxPendingBytes` rewritten and `maxPendingCopied`
  // to copy.
  explicit PieceWriter(std::size_t capacity, std::size_t maxPendingBytes = kMaxPendingBytes, std::size_t threads = 0,
                       std::uint64_t maxPendingCopied = kMaxPendingCopied);
  // Waits for the pieces still being written; their outcomes are not
  // reported.
  ~PieceWriter();
  PieceWriter(const PieceWriter&) = delete;
  PieceWriter& operator=(const PieceWriter&) = delete;

  std::size_t capacity() const { return capacity_; }
  // Pieces started and not yet settled.
  std::size_t pending() const { return started_.size(); }
  bool full() const {
    return pending() >= capacity_ ||
           (pending() > 0 && (pendingBytes_ >= maxPendingBytes_ || pendingCopied_ >= maxPendingCopied_));
  }

  // Whether the oldest piece not yet settled is written (or has failed):
  // settling it then does not wait.
  bool oldestDone() const;
  // Starts writing `piece` of `deck`. Fails when full().
  void start(std::shared_ptr<const Deck> deck, PieceToWrite piece);
  // Waits until the oldest piece not yet settled is written (or has failed:
  // throws what writing it threw). Returns the warnings for the parts it
  // left out, each given once per deck, as a save in the foreground gives
  // them.
  std::vector<std::string> settle();

 private:
  struct Job;
  void work();
  // Takes back the piece start() just queued.
  void withdrawNewest();

  std::size_t capacity_;
  std::size_t maxPendingBytes_;
  std::size_t maxThreads_;
  std::uint64_t maxPendingCopied_;
  std::size_t pendingBytes_ = 0;              // rewritten parts of the pieces not yet settled
  std::uint64_t pendingCopied_ = 0;           // parts they copy from the source
  std::deque<std::shared_ptr<Job>> started_;  // oldest first; this thread's own
  std::vector<std::thread> threads_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Job>> waiting_;  // for a thread to take them
  bool stopping_ = false;
};

}  // namespace orvanta::engine
