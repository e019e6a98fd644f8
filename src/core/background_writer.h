#pragma once
// A deck's pieces written on a thread of their own, one at a time, while
// the cutter puts the next piece together: the zip work of one piece (most
// of a cut's time) and the XML work of the next overlap on a second core.
// At most two pieces are in memory: the one being written and the next.

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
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
  PieceWriter() = default;
  // Waits for a piece still being written; its outcome is not reported.
  ~PieceWriter();
  PieceWriter(const PieceWriter&) = delete;
  PieceWriter& operator=(const PieceWriter&) = delete;

  // Starts writing `piece` of `deck`. Fails while an earlier piece is not
  // yet settled.
  void start(std::shared_ptr<const Deck> deck, PieceToWrite piece);
  // Waits until the piece started last is written (or has failed: throws
  // what writing it threw). Returns the warnings for the parts it left out,
  // each given once per deck, as a save in the foreground gives them.
  std::vector<std::string> settle();
  // A piece was started and not yet settled.
  bool pending() const { return deck_ != nullptr; }

 private:
  void work();

  std::shared_ptr<const Deck> deck_;  // of the pending piece
  std::vector<std::string> missing_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<PiecePackage> job_;
  std::string jobSource_;
  bool finished_ = false, stopping_ = false;
  std::exception_ptr failure_;
  // Touched by the writing thread only: its own handle on the source file,
  // since one libzip archive is never read from two threads.
  zip* source_ = nullptr;
  std::string sourcePath_;
};

}  // namespace orvanta::engine
