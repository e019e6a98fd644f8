#pragma once
// The split run behind "Start Splitting": every listed file, top to bottom,
// cut through the library with the chosen interval into the output folder.

#include <cstdint>
#include <string>
#include <vector>

#include "error_trap.h"
#include "orvanta/cancel.h"
#include "orvanta/plan.h"
#include "services.h"

namespace orvanta {

// What the run needs of the window. Reading a control may throw Failure; the
// run reports it like any other failing step. The decks are cut through the
// library; what their cuts tell comes here on the run's thread.
class SplitRunHost : public ErrorSink {
 public:
  virtual int itemCount() = 0;
  virtual std::string itemText(int index1) = 0;
  // The interval the split-frequency combo carries with its chosen entry;
  // kCustomInterval for " Custom", whose interval the run asks for.
  virtual std::int32_t comboInterval() = 0;
  virtual std::string outputFolderText() = 0;
  virtual void setProgress(int value) = 0;  // 0 to kProgressMaximum
  virtual void setBusyPointer() {}
  virtual void setDefaultPointer() = 0;
  // After each deck, as the window did when it drove the cutter itself.
  virtual void bringToFront() {}
  // Where the run's own messages and questions go.
  virtual Services& services() = 0;
  // Called again and again while a listed file does not exist: true after
  // a pause keeps waiting, false gives the file up (it is then named as not
  // found, and no failure is reported for it).
  virtual bool waitForSource(const std::string& sourcePath) = 0;
  // After each slide taken into a piece.
  virtual void slideTaken(int /*taken*/, int /*count*/) {}
  // A piece is in place under its final name.
  virtual void plannedPieceSaved(const api::PlannedPiece& /*piece*/) {}
  // Something a piece leaves out because the source lacks it.
  virtual void warning(const std::string& /*text*/) {}
  // LibreOffice converting a deck's pieces back: `converted` of `total`.
  virtual void piecesConverted(int /*converted*/, int /*total*/) {}
  // Asked before each deck and each slide (and so it may hold the run, as
  // while the user is asked whether to stop): true stops the run there.
  virtual bool stopRequested() { return false; }
  // The token the run's cuts are cancelled by, asked once per run. A host
  // that decides a stop itself cancels it too, so that a wait or a
  // LibreOffice conversion ends at once and not at the next slide.
  virtual api::CancelToken stopToken() { return {}; }
  // Whether a presentation editor of this user is running; the real check
  // unless a test says otherwise.
  virtual bool presentationEditorRunning();
  // A text in place of the bar's percentage ("Waiting for Deck.pptx...");
  // an empty text brings the percentage back.
  virtual void setProgressText(const std::string& /*text*/) {}
  // After a stop: whether the run still ends with a box saying so (not when
  // the program is closing).
  virtual bool reportAfterStop() { return true; }
  // The cutting is over and only the closing box is left: a window shows
  // its "Start Splitting" again while that box is up.
  virtual void runEnding() {}
};

inline constexpr int kProgressMaximum = 100;

inline constexpr std::int32_t kCustomInterval = 0;

// What a window hands its run when the run starts: the listed files, the
// chosen entry's interval (kCustomInterval asks) and the output folder's
// text. The controls stay locked while the run lasts, so the run reads
// these values and never the controls.
struct RunInputs {
  std::vector<std::string> files;
  std::int32_t interval = kCustomInterval;
  std::string outputFolder;
};

// A split-frequency entry: the text the combo shows and the interval it
// stands for.
struct SplitFrequency {
  std::string text;
  std::int32_t interval = kCustomInterval;
};
// The sixteen split-frequency entries, in their order; index 2 is selected
// at start-up.
const std::vector<SplitFrequency>& SplitFrequencyEntries();

// True when a presentation editor of the current user is running: a
// LibreOffice process that shows windows, not a headless one (a conversion,
// ours or another program's). What cannot be read of a process counts as
// "not that editor".
bool IsInteractiveLibreOfficeRunning();
// The same test on one process's command line (its arguments, as
// /proc/<pid>/cmdline holds them, NUL-separated).
bool IsInteractiveOfficeCommandLine(const std::string& commandLine);
// True when an editor is running and the user chose not to go on. A failing
// check throws, for the caller's trap to report.
bool CancelForOpenPowerPoint(SplitRunHost& host);

// Test whether an answer is a number in the default locale (or, failing
// that, in the C locale), and the conversion to a 32-bit whole number with
// halves rounded to the even neighbour. The conversion throws Failure
// ("Overflow", "Type mismatch") like the run's other failing steps.
bool IsNumericText(const std::string& text);
std::int32_t ToWholeNumber(const std::string& text);

// What the run tells after "Done.": the warnings of its decks, collapsed
// to one line per deck and kind ("Deck.pptx: 3 missing pictures left out,
// e.g. /ppt/media/image9.png"), in the order they first came.
std::vector<std::string> CollapseWarnings(const std::vector<std::string>& warnings);

// What a run wrote, for its closing box: "12 pieces written from 3 decks
// into /home/me/Out/." and, when any failed or was not found, "1 deck
// failed.".
struct RunCounts {
  int pieces = 0;
  int decksWritten = 0;  // decks of which at least one piece was written
  int decksFailed = 0;   // decks with a failure, and decks not found
};
std::string DescribeRunCounts(const RunCounts& counts, const std::string& outputFolder);

// The failures of one deck as one message: a single one as it is, several
// listed one after the other with the closing request for a screenshot
// given once.
std::string JoinDeckFailures(const std::vector<std::string>& texts);

// "Deck.pptx" of "/home/me/Deck.pptx": what the run's texts call a deck.
std::string FileNameOf(const std::string& path);

// Cuts every listed file, as one library run into the output folder. Each
// step runs through the error trap with the location tag of the "Start
// Splitting" button's handler. A deck's failures reach the host as one
// message, after the deck, unless LibreOffice was ended for a stop: what
// fails then is the stop's doing. The host's stopRequested() is asked
// between files and between slides.
void SplitListedFiles(SplitRunHost& host);

}  // namespace orvanta
