#pragma once
// orvanta-split --json: one JSON object per deck, on a line of its own, for
// scripts that want more than the line "Deck.pptx: 3 pieces".

#include <string>
#include <vector>

namespace orvanta::cli {

struct PieceRecord {
  std::string path;
  int firstSlide = 0;  // slide numbers in the source deck, from 1
  int lastSlide = 0;
};

struct DeckRecord {
  std::string path;
  int slides = 0;  // of the source; 0 when it could not be read
  std::vector<PieceRecord> pieces;
  std::vector<std::string> warnings;
  std::vector<std::string> failures;  // the "Application Error" texts
};

// {"path":..., "slides":N, "pieces":[{"path":..., "first_slide":F,
// "last_slide":L}, ...], "warnings":[...], "failures":[...]} on one line,
// without the line break.
std::string ToJsonLine(const DeckRecord& deck);

// Which source slides went into the piece whose last slide is `lastSlide`:
// the cutter fills pieces of `interval` slides from the first slide on (0 or
// less: one piece with every slide), so a piece starts after a multiple of
// the interval.
int FirstSlideOfPiece(int lastSlide, int interval);

}  // namespace orvanta::cli
