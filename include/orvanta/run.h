#pragma once
// A run: many decks cut into one folder, as the window and orvanta-split cut
// them, with the run's rules on names.
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "orvanta/cut.h"
#include "orvanta/export.h"

namespace orvanta::api {

// No piece of a run replaces a file that the run wrote or lists. Decks take
// their pieces' names in list order, whatever order (and however many
// threads) they are cut in, so the deck that loses a collision is always
// the later one. Other live runs into the same folder, in this process or
// another, are met through the folder itself and lose or win the same way.
// A file from before the run is replaced by a piece of its name.
class ORVANTA_API Run {
 public:
  // Also removes what runs killed outright left in the temporary folder.
  // Throws Error when the run's bookkeeping cannot begin. Made before its
  // cuts start, on one thread: it also pins the local time zone that pieces
  // are stamped in.
  Run(std::vector<std::string> decks, std::string folder);
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  const std::vector<std::string>& decks() const;
  const std::string& folder() const;

  // Cuts the deck at `index` of the list into the run's folder. Each index
  // is cut once; different indexes may be cut on several threads at once.
  // A deck whose names an earlier deck has yet to take waits for it (or for
  // `options.cancel`). Throws std::out_of_range for an index off the list.
  CutResult cut(std::size_t index, const CutOptions& options);
  // The deck at `index` will not be cut: later decks stop waiting for it.
  void skip(std::size_t index);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Empty when `folder` is a folder; else what is wrong with it, to follow
// its name: "does not exist", "is a regular file, not a folder", ...
ORVANTA_API std::string folderProblem(const std::string& folder);

}  // namespace orvanta::api
