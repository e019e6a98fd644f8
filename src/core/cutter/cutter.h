#pragma once
// Cutting one presentation into consecutive pieces of N slides.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "cut_plan.h"
#include "error_trap.h"
#include "office_conversion.h"

namespace orvanta {

// What a host answers a claim on piece names when the run was stopped.
inline constexpr const char* kClaimStopped = "The run was stopped";

// What the cutter needs of whoever runs it: the window, the command line or
// a test. A call into the host that fails is reported like a failing step
// of the cutter (with the number of the step that made the call).
class CutterHost : public ErrorSink {
 public:
  virtual void setBusyPointer() {}
  virtual void bringToFront() {}
  // Called again and again while the source path does not exist. The window
  // lets pending events run and returns true (it waits as long as it takes);
  // a host that must not wait reports the missing file and returns false,
  // which ends the call without cutting anything.
  virtual bool waitForSource(const std::string& sourcePath) = 0;
  // After each slide has been taken into a piece, for progress displays.
  virtual void slideTaken(int /*taken*/, int /*count*/) {}
  // A piece is in place under its final name: the plan's piece, with the
  // source slides it holds. Pieces are told in plan order. By default the
  // host hears only the path, through pieceSaved().
  virtual void plannedPieceSaved(const PlannedPiece& piece) { pieceSaved(piece.path); }
  // For a host that needs no more than the path (the benchmark counts).
  virtual void pieceSaved(const std::string& /*path*/) {}
  // The format of the pieces of a deck that LibreOffice converts.
  virtual PieceFormat pieceFormat() const { return PieceFormat::Same; }
  // Something a saved piece leaves out because the source lacks it, one
  // line naming the deck ("Deck.pptx: slide 3: missing part
  // /ppt/media/image9.png"). Not a failure: the run goes on uninterrupted.
  virtual void warning(const std::string& /*text*/) {}
  // Before anything of the deck is written: the names of all its pieces.
  // A host that runs many decks answers why they must not be written (they
  // would replace a file written earlier in the run, or a listed deck), or
  // "" to go on, or kClaimStopped when the run was stopped while it waited.
  // Nothing of a deck refused so is written.
  virtual std::string claimPieces(const std::string& /*sourcePath*/, const std::vector<std::string>& /*pieces*/) {
    return {};
  }
  // Asked before each slide is taken: true ends the cut there. Pieces
  // already saved (or being written) stay; the piece being put together is
  // dropped, and the pieces of a converted deck are not converted back.
  virtual bool stopRequested() { return false; }
  // LibreOffice converting the deck's pieces back to its format: `converted`
  // of `total` pieces are done. Called with 0 before the conversion starts
  // and with `total` once it is over; the conversion itself may call it in
  // between, as pieces come out.
  virtual void piecesConverted(int /*converted*/, int /*total*/) {}
  // The cut's own stop flag, or null: once it is set, LibreOffice at work
  // for this cut (and only this cut) is ended at once, where stopRequested()
  // is asked only between slides.
  virtual const std::atomic<bool>* cancelFlag() const { return nullptr; }
};

// Whether a deck of more than one piece has its pieces written on other
// threads while the next is put together (the pieces are the same bytes
// either way). On by default where there is more than one core.
bool BackgroundPieceWriting();
void SetBackgroundPieceWriting(bool on);

// Cuts `sourcePath` into pieces of `interval` slides (0 or less: one piece
// with every slide) saved in `outputFolder` as <base>-0001.<ext>, ... Every
// failing step is reported through the host with the cutter's location tag
// and step number, its description starting with the source's file name, and
// the cut goes on. The same failure of the same step again is only counted,
// and the count reported at the end. A failure after which nothing more of
// the deck can be done (it can no longer be read, the output folder is gone,
// unwritable or full) is reported once and ends the cut. The call always
// returns normally.
void CutFileByInterval(const std::string& sourcePath, std::int32_t interval, const std::string& outputFolder,
                       CutterHost& host);

// Cuts `sourcePath` as `request` asks: every N slides exactly as
// CutFileByInterval, or one piece per slide range or per section, saved
// under the same names and reported the same way (the same steps). Returns
// the plan it followed (empty when the source could not be read).
CutPlan CutFile(const std::string& sourcePath, const CutRequest& request, const std::string& outputFolder,
                CutterHost& host);

// A dry run: opens the source, plans its cut and writes nothing. A 97-2003
// or OpenDocument deck is read as LibreOffice converts it (into a private
// folder), and its pieces are named as a cut in `format` names them. Fails
// (Failure) when the source is missing or cannot be opened.
CutPlan PlanFileCut(const std::string& sourcePath, const CutRequest& request, const std::string& outputFolder,
                    PieceFormat format = PieceFormat::Same);

}  // namespace orvanta
