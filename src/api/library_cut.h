#pragma once
// The library's one way into the cutter, shared by its single cuts and its
// runs over many decks.

#include <string>

#include "orvanta/cut.h"

namespace orvanta {
class RunLedger;
}

namespace orvanta::api::detail {

// Where a cut sits in a run: its ledger and its place in the run's list.
struct LedgerSeat {
  RunLedger* ledger = nullptr;
  int index = 0;
};

// "out" gives "out/": the engine names pieces by appending to it.
std::string FolderPrefix(const std::string& folder);

// Cuts the deck at `path` into `outputFolder`; without a ledger, a piece may
// replace any file but the source itself.
CutResult CutInto(const std::string& path, const std::string& outputFolder, const CutOptions& options,
                  LedgerSeat seat = {});

}  // namespace orvanta::api::detail
