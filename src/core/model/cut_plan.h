#pragma once
// Which source slides go into which piece, and under which file name. The
// plan is made once the source is open and before the first piece is
// written, so that every piece can link to the slides its siblings hold,
// and a dry run can show the pieces without writing any.
//
// Three ways to plan a cut: every N slides (the program's own way), slide
// ranges the user writes ("1-5,6,9-12,20-"), and the deck's sections.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "office_conversion.h"

namespace orvanta {

// A section of a presentation (PowerPoint 2010 and later): its name and
// its slides, by number from 1 in slide order.
struct Section {
  std::string name;
  std::vector<std::int32_t> slides;
};

// Where the slides of a source land when it is cut into pieces saved side by
// side in one folder. A piece that links to a slide another piece holds
// links to that piece's file, opened at that slide, instead of losing the
// link.
struct SiblingPieces {
  struct Home {
    std::size_t piece = 0;   // index into `files`
    std::int32_t slide = 0;  // the slide's number in that piece, from 1; 0: in no piece
  };
  std::vector<std::string> files;  // each piece's file name; "" for a piece that has none
  std::vector<Home> homes;         // by the source slide's position, from 0
  // The piece file and slide number of source slide `sourceIndex` (from 0);
  // nullptr when no piece with a name holds it.
  const Home* homeOf(std::size_t sourceIndex) const;
  const std::string& fileOf(const Home& home) const { return files[home.piece]; }
};

// Slides `first` to `last`, numbered from 1; `last` 0: to the last slide.
struct SlideRange {
  std::int32_t first = 1;
  std::int32_t last = 0;
  bool operator==(const SlideRange&) const = default;
};

// Reads "1-5,6,9-12,20-": items separated by commas, each N, N-M or N-
// (blanks around numbers allowed), in the order given. Fails, saying which
// item is wrong and how, when the text or an item is empty, an item is not
// of that form, a number is 0 or too large, or a range ends before it
// starts.
std::vector<SlideRange> ParseSlideRanges(const std::string& text);
// "6", "9-12", "20-".
std::string FormatSlideRange(const SlideRange& range);

struct PlannedPiece {
  std::int32_t number = 0;           // in the file name: 1 for <base>-0001.<ext>
  std::string path;                  // where the piece is saved; "" when no name can be made for it
  std::vector<std::int32_t> slides;  // source slide numbers, from 1, in piece order
  std::string label;                 // the range ("9-12") or section name it comes from; "" for every-N pieces
  // Why no name can be made for it, in the words the cutter reports when
  // the piece is due to be saved; "" when it has one.
  std::string unnamedBecause;
  // A source name without an extension: no piece of the deck can be named.
  bool noPieceCanBeNamed = false;
};

// The piece's path. A piece without one throws why, as a DeckFatal when no
// piece of the deck can be named (nothing of it can be saved).
const std::string& PathToSave(const PlannedPiece& piece);

struct CutPlan {
  std::int32_t slideCount = 0;  // of the source
  std::vector<PlannedPiece> pieces;
  // Ranges (as written by FormatSlideRange) and sections (by name) that
  // hold no slide of the deck and so give no piece.
  std::vector<std::string> leftOut;
  // A cut by sections of a deck that has none: one piece with every slide.
  bool deckHasNoSections = false;
};

// Pieces of `interval` consecutive slides, the last one shorter; 0 or less:
// one piece with every slide.
CutPlan PlanEvery(std::int32_t interval, std::int32_t slideCount);
// One piece per range, in the order given; a range that runs past the last
// slide is cut short there, one that starts past it gives no piece. Ranges
// may overlap.
CutPlan PlanRanges(const std::vector<SlideRange>& ranges, std::int32_t slideCount);
// One piece per section that holds slides, in order. Slides that no section
// holds (PowerPoint never writes such a deck) make one more piece at the
// end, so that no slide is lost.
CutPlan PlanSections(const std::vector<Section>& sections, std::int32_t slideCount);

// Numbers the pieces from 1 and names them as the cutter saves them:
// <outputFolder><base>-0001.<ext>, ..., each as `office` finally names it
// when a deck goes through LibreOffice (Deck-0002.pptx under --format pptx).
// A piece whose name cannot be made (a source name without an extension) is
// planned without one, and with the reason.
void NamePieces(CutPlan& plan, const std::string& sourcePath, const std::string& outputFolder,
                const OfficeRoundTrip* office = nullptr);

// Where each source slide lands, for links between the pieces: in the
// first piece that holds it.
std::shared_ptr<const SiblingPieces> SiblingPiecesOf(const CutPlan& plan);

// What the user asked for.
struct CutRequest {
  enum class By { Interval, Ranges, Sections };
  By by = By::Interval;
  std::int32_t interval = 0;       // By::Interval
  std::vector<SlideRange> ranges;  // By::Ranges

  static CutRequest Every(std::int32_t interval) { return CutRequest{By::Interval, interval, {}}; }
  static CutRequest InRanges(std::vector<SlideRange> ranges) { return CutRequest{By::Ranges, 0, std::move(ranges)}; }
  static CutRequest BySections() { return CutRequest{By::Sections, 0, {}}; }
};

// The named plan for a source of `slideCount` slides and `sections`.
CutPlan PlanCut(const CutRequest& request, const std::string& sourcePath, const std::string& outputFolder,
                std::int32_t slideCount, const std::vector<Section>& sections, const OfficeRoundTrip* office = nullptr);

}  // namespace orvanta
