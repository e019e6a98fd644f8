#pragma once
// Which slides go into which piece, under which name: the plan a cut
// follows, to be had without writing anything.
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <string>
#include <utility>
#include <vector>

#include "orvanta/export.h"

namespace orvanta::api {

// The pieces' file format for a 97-2003 or OpenDocument deck, which goes
// through LibreOffice: the deck's own, or Office Open XML (.pptx). Office
// Open XML decks always give pieces of their own format.
enum class Format { Same, Pptx };

// Slides `first` to `last`, numbered from 1; `last` 0: to the last slide.
struct SlideRange {
  int first = 1;
  int last = 0;
};

// How to cut: every N slides, one piece per slide range, or one piece per
// section of the deck.
struct Request {
  enum class By { Every, Ranges, Sections };
  By by = By::Every;
  int every = 0;  // 0 or less: one piece with every slide
  std::vector<SlideRange> ranges;
  Format format = Format::Same;

  static Request Every(int slides, Format format = Format::Same) { return Request{By::Every, slides, {}, format}; }
  static Request InRanges(std::vector<SlideRange> ranges, Format format = Format::Same) {
    return Request{By::Ranges, 0, std::move(ranges), format};
  }
  // "1-5,6,9-12,20-"; throws std::invalid_argument saying which item is wrong.
  ORVANTA_API static Request InRanges(const std::string& text, Format format = Format::Same);
  static Request BySections(Format format = Format::Same) { return Request{By::Sections, 0, {}, format}; }
};

struct PlannedPiece {
  int number = 0;           // 1 for Deck-0001.pptx
  std::string path;         // where it is saved: the output folder and its name; "" when it cannot be named
  std::vector<int> slides;  // source slide numbers, from 1, in piece order
  std::string label;        // the range ("9-12") or the section's name it comes from; "" for every-N pieces
};

// Where a source slide lands. Links between slides that end up in different
// pieces are kept: they open the other piece's file at this slide.
struct SlideHome {
  int piece = -1;  // index into Plan::pieces; -1 in no piece
  int slide = 0;   // its number in that piece, from 1
};

struct Plan {
  int slideCount = 0;
  std::vector<PlannedPiece> pieces;
  std::vector<SlideHome> homes;  // by source slide, from slide 1
  // Ranges or sections that hold no slide of the deck and so give no piece.
  std::vector<std::string> leftOut;
  // Cut by sections, the deck has none: one piece with every slide.
  bool deckHasNoSections = false;
};

// Opens the deck at `path` and plans its cut, writing nothing. Pieces are
// named in `outputFolder` ("" names them without a folder). A 97-2003 or
// OpenDocument deck is read through LibreOffice. Throws Error when the
// deck cannot be read.
ORVANTA_API Plan plan(const std::string& path, const Request& request, const std::string& outputFolder = "");

// Whether the deck at `path` is one that LibreOffice reads for the cut (a
// 97-2003 or OpenDocument presentation, told by its content, not its name),
// and so, in Format::Same, also writes its pieces back; false for an
// encrypted one, which is not cut at all.
ORVANTA_API bool readThroughLibreOffice(const std::string& path);

}  // namespace orvanta::api
