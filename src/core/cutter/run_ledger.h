#pragma once
// What one run of many decks has listed and written, so that within the run
// no piece replaces a file that the run wrote or a file that is itself
// listed. A file from before the run is still replaced by a piece of the same
// name: that is what cutting a deck again into the same folder means.
//
// Within a process the ledger is memory only: the decks it lists, the piece
// names each deck has taken, and which decks have taken theirs. Decks take
// their names in list order, whatever order they are cut in (on several
// threads with -j): a deck waits until every deck before it in the list has
// taken its names (or ended), so the deck that loses a collision is always
// the later one, as when the decks are cut one by one.
//
// Runs side by side (other processes, or other ledgers in this one) meet in
// the output folder itself. Each run that writes into a folder keeps there
// one file of its claims, ".orvanta-claims-XXXXXX", holding NUL-separated
// pairs of deck path and piece name, and holds an exclusive lock (flock) on
// it for as long as it lives. The claims files of a folder are read and
// written only under an exclusive lock on the folder's own descriptor, so a
// run sees every claim made before its own, whole. A piece name in a live
// run's claims file is refused with the message of a collision within a run;
// a claims file whose lock can be taken belongs to a run that is gone (it was
// killed outright) and is removed on sight, so a dead run never blocks a
// later one. The ledger removes its claims files when it goes, and a stop by
// signal that cannot wait for that removes them with the private folders of
// conversions; a run that starts after another has ended replaces its files,
// as it replaces any file from before the run.

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orvanta {

class RunLedger {
 public:
  // A new ledger for a run over `decks`, in list order.
  explicit RunLedger(const std::vector<std::string>& decks);
  ~RunLedger();
  RunLedger(const RunLedger&) = delete;
  RunLedger& operator=(const RunLedger&) = delete;

  // Takes the names of the pieces of the deck at list position `index`
  // (from 0) once every deck before it has taken its own. Returns "" when
  // they are taken, or why they cannot be (naming the other file and what to
  // do); then none is taken. Either way the deck counts as planned. Stops
  // waiting when `stop` becomes true. Safe to call from several threads.
  std::string claim(int index, const std::string& deck, const std::vector<std::string>& pieces,
                    const std::atomic<bool>* stop = nullptr);
  // The deck at `index` takes no (further) names: it failed, was skipped or
  // is done. Later decks stop waiting for it. Safe to call more than once.
  void settled(int index);

 private:
  struct Claim {
    std::string deckIdentity;
    std::string deckPath;
  };
  // This run's claims file in one output folder.
  struct FolderClaims {
    int fd = -1;
    std::string path;
  };

  bool waitForEarlier(std::unique_lock<std::mutex>& lock, int index, const std::atomic<bool>* stop);
  std::string claimInFolders(const std::vector<std::string>& pieces, const std::string& deck);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::string> listed_;  // identity of a listed deck: its path
  std::map<std::string, Claim> claims_;        // piece key: who took it
  std::vector<bool> planned_;
  std::map<std::string, FolderClaims> folders_;  // by the folder's identity
};

}  // namespace orvanta
