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
  // Only when the piece's slides are not firstSlide to lastSlide one after
  // the other.
  std::vector<int> slides;
  std::string label;  // the range ("9-12") or section name it comes from
};

// A failure as --json gives it: the deck, the cutter's step (0 outside its
// steps), the kind's name (orvanta/failure_kind.h) and the message without
// the deck's name.
struct FailureRecord {
  std::string deck;
  int step = 0;
  std::string kind;
  std::string message;
};

struct DeckRecord {
  std::string path;
  int slides = 0;  // of the source; 0 when it could not be read
  std::vector<PieceRecord> pieces;
  std::vector<std::string> warnings;
  std::vector<FailureRecord> failures;
  // What the user should know of how the deck was cut ("no sections; one
  // piece with every slide"); not warnings, nothing is missing.
  std::vector<std::string> notes;
};

// {"path":..., "slides":N, "pieces":[{"path":..., "first_slide":F,
// "last_slide":L}, ...], "warnings":[...], "failures":[{"deck":...,
// "step":S, "kind":..., "message":...}, ...]} on one line,
// without the line break. A piece has "label" when it comes from a range or
// a section, and "slides" when its slides do not follow one another; the
// deck has "notes" when there are any.
std::string ToJsonLine(const DeckRecord& deck);

// A piece as it is planned: `slides` numbered from 1, in piece order.
PieceRecord PlannedPieceRecord(const std::string& path, const std::vector<int>& slides, const std::string& label);
// "1-3", "6", "1-3, 7, 9-10".
std::string DescribeSlides(const PieceRecord& piece);

}  // namespace orvanta::cli
