#pragma once
// What one run of many decks has listed and written, so that within the run
// no piece replaces a file that the run wrote or a file that is itself
// listed. A file from before the run is still replaced by a piece of the same
// name: that is what cutting a deck again into the same folder means.
//
// The ledger is a private folder, so that the worker processes of
// `orvanta-split -j N` share it with the process that started them:
//   listed-<dev>-<ino>   one per listed deck, holding its path
//   claim-<hash>         one per piece name taken, holding the deck's path
//   planned-<index>      the deck at that list position has taken its names,
//                        or will take none
// Decks take their names in list order, whatever order they are cut in: a
// deck waits until every deck before it in the list has taken its names (or
// ended), so the deck that loses a collision is always the later one, as
// when the decks are cut one by one.

#include <atomic>
#include <string>
#include <vector>

namespace orvanta {

class RunLedger {
 public:
  // A new ledger for a run over `decks` (in list order), in a private
  // folder of the system's temporary folder, removed again with the ledger.
  explicit RunLedger(const std::vector<std::string>& decks);
  // A worker's view of the ledger made by the process that started it.
  static RunLedger Join(const std::string& folder);
  ~RunLedger();
  RunLedger(RunLedger&& other) noexcept;
  RunLedger& operator=(RunLedger&&) = delete;
  RunLedger(const RunLedger&) = delete;
  RunLedger& operator=(const RunLedger&) = delete;

  const std::string& folder() const { return folder_; }

  // Takes the names of the pieces of the deck at list position `index`
  // (from 0) once every deck before it has taken its own. Returns "" when
  // they are taken, or why they cannot be (naming the other file and what to
  // do); then none is taken. Either way the deck counts as planned. Stops
  // waiting when `stop` becomes true.
  std::string claim(int index, const std::string& deck, const std::vector<std::string>& pieces,
                    const std::atomic<bool>* stop = nullptr);
  // The deck at `index` takes no (further) names: it failed, was skipped or
  // is done. Later decks stop waiting for it. Safe to call more than once.
  void settled(int index);

 private:
  explicit RunLedger(std::string folder, bool owner) : folder_(std::move(folder)), owner_(owner) {}
  std::string folder_;
  bool owner_ = false;
};

}  // namespace orvanta
