/*
 * Splits a deck's slide numbers into pieces, names each piece the way the cutter saves it, and
 * records which piece first holds each source slide. SlidesEvery's output feeds NamePieces, whose
 * plan feeds SiblingPiecesOf.
 */
#include "cut_plan.h"

#include <utility>

#include "error_trap.h"
#include "naming.h"

namespace orvanta {

std::vector<PieceSlides> SlidesEvery(std::int32_t interval, std::int32_t slideCount) {
  std::vector<PieceSlides> pieces;
  for (std::int32_t slide = 1; slide <= slideCount; ++slide) {
    // A piece is started when there is none yet, or when the interval is positive and the last
    // piece is full. Interval 2 with 5 slides gives {1,2},{3,4},{5}. An interval of 0 or less
    // gives one piece, and a slide count of 0 or less gives none.
    if (pieces.empty() || (interval > 0 && static_cast<std::int32_t>(pieces.back().size()) == interval)) {
      pieces.emplace_back();
    }
    pieces.back().push_back(slide);
  }
  return pieces;
}

CutPlan NamePieces(const std::string& sourcePath, const std::string& outputFolder, std::int32_t slideCount,
                   std::vector<PieceSlides> pieces) {
  CutPlan plan;
  plan.slideCount = slideCount;
  plan.pieces.reserve(pieces.size());
  std::int32_t number = 0;
  for (PieceSlides& slides : pieces) {
    PlannedPiece piece;
    piece.number = ++number;
    try {
      // The very expression the cutter saves each piece under.
      piece.path = CollapseDoubledSeparators(outputFolder + GetFileName(BuildOutputName(sourcePath, number)));
    } catch (const Failure&) {
      // The piece keeps its number with an empty path, so the numbers of later pieces stay in step
      // with their file names.
      piece.path.clear();
    }
    piece.slides = std::move(slides);
    plan.pieces.push_back(std::move(piece));
  }
  return plan;
}

std::shared_ptr<const engine::SiblingPieces> SiblingPiecesOf(const CutPlan& plan) {
  auto siblings = std::make_shared<engine::SiblingPieces>();
  siblings->homes.resize(static_cast<std::size_t>(plan.slideCount > 0 ? plan.slideCount : 0));
  for (std::size_t p = 0; p < plan.pieces.size(); ++p) {
    const PlannedPiece& piece = plan.pieces[p];
    // An empty entry is kept so that entries in files stay aligned with plan.pieces.
    siblings->files.push_back(piece.path.empty() ? std::string() : GetFileName(piece.path));
    std::int32_t position = 0;
    for (std::int32_t slide : piece.slides) {
      ++position;
      // Numbers outside 1..slideCount are skipped so they never index past homes.
      if (slide < 1 || slide > plan.slideCount) continue;
      engine::SiblingPieces::Home& home = siblings->homes[static_cast<std::size_t>(slide - 1)];
      // A home whose slide is still 0 is treated as unfilled, so a slide listed in several pieces
      // keeps the first of them.
      if (home.slide == 0) home = engine::SiblingPieces::Home{p, position};
    }
  }
  return siblings;
}

}  // namespace orvanta
