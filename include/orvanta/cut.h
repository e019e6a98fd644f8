#pragma once
// Cutting a deck into pieces: into a folder, or into memory as bytes.
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "orvanta/cancel.h"
#include "orvanta/export.h"
#include "orvanta/failure.h"
#include "orvanta/plan.h"

namespace orvanta::api {

struct Progress {
  int slidesTaken = 0;  // by the cut so far (a slide in two ranges counts twice)
  int slidesToTake = 0;
  int piecesWritten = 0;
};

// What a cut tells as it goes, each on the thread that cuts and before the
// cut goes on; every one may be left unset. They must not throw.
struct CutEvents {
  // A piece is in place under its final name: its plan's piece.
  std::function<void(const PlannedPiece&)> pieceSaved;
  // After each slide taken into a piece: `taken` of `count` so far.
  std::function<void(int taken, int count)> slideTaken;
  // LibreOffice converting a 97-2003 or OpenDocument deck's pieces back:
  // 0 of `total` before it starts, `total` once it is over.
  std::function<void(int converted, int total)> piecesConverted;
  // As CutResult::warnings, when met.
  std::function<void(const std::string& text)> warning;
  // As CutResult::failures, when met (the Stopped one at the end of a
  // cancelled cut is in the result only).
  std::function<void(const Failure& failure)> failure;
  // Asked again and again while the deck's file does not exist: true keeps
  // waiting (the callback pauses as it sees fit), false gives up and the
  // file is reported missing. Unset, a missing file is reported at once.
  std::function<bool(const std::string& path)> waitForSource;
};

struct CutOptions {
  Request request = Request::Every(10);
  // Called on the cutting thread after each slide and each piece. An
  // exception thrown from it stops the cut and leaves the call.
  std::function<void(const Progress&)> progress;
  CancelToken cancel;
  CutEvents events;
};

struct Piece {
  int number = 0;
  std::string path;         // in the folder; for pieces in memory, the file name alone
  std::vector<int> slides;  // source slide numbers, from 1
  std::string label;
  std::string bytes;  // the piece's file, for cuts into memory; empty otherwise
};

struct CutResult {
  std::string deck;           // the source's file name
  int slideCount = 0;         // 0 when the deck could not be read
  std::vector<Piece> pieces;  // as written, in plan order
  // Every failure, in the order met; the cut went on after each that left
  // something to do. A cancelled cut ends with one of kind Stopped.
  std::vector<Failure> failures;
  // What a piece leaves out because the source lacks it ("slide 3: missing
  // part /ppt/media/image9.png"); the pieces are whole without it.
  std::vector<std::string> warnings;
  // As the plan says them: ranges or sections that gave no piece, and a cut
  // by sections of a deck that has none.
  std::vector<std::string> leftOut;
  bool deckHasNoSections = false;
  bool stopped = false;  // cancelled before the last piece, or while LibreOffice read the deck
  bool ok() const { return failures.empty(); }
};

// Cuts the deck at `path` into `outputFolder` (which must exist). A piece
// replaces a file of its name there, but never the source itself.
ORVANTA_API CutResult cut(const std::string& path, const std::string& outputFolder, const CutOptions& options);

// Cuts the deck at `path` into memory: each piece's bytes, nothing left on
// disk. The engine writes files, so the pieces pass through a private
// temporary folder that is removed before the call returns.
ORVANTA_API CutResult cutToMemory(const std::string& path, const CutOptions& options);

// Cuts the deck held in `data` into memory. Its format is told from its
// content; `name` names the pieces ("deck.pptx" gives deck-0001.pptx; its
// extension is put right when the content says otherwise).
ORVANTA_API CutResult cutBytes(std::string_view data, const CutOptions& options, const std::string& name = "deck");

}  // namespace orvanta::api
