#pragma once
// Which source slides go into which piece, and under which file name. The
// plan is made once the source is open and before the first piece is
// written, so that every piece can link to the slides its siblings hold.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine.h"

namespace orvanta {

// The slides of one piece: source slide numbers from 1, in piece order.
using PieceSlides = std::vector<std::int32_t>;

struct PlannedPiece {
  std::int32_t number = 0;  // in the file name: 1 for <base>-0001.<ext>
  std::string path;         // where the piece is saved; "" when no name can be made for it
  PieceSlides slides;
};

struct CutPlan {
  std::int32_t slideCount = 0;  // of the source
  std::vector<PlannedPiece> pieces;
};

// Pieces of `interval` consecutive slides out of `slideCount` slides, the
// last one shorter; 0 or less: one piece with every slide.
std::vector<PieceSlides> SlidesEvery(std::int32_t interval, std::int32_t slideCount);

// Numbers the pieces from 1 and names them as the cutter saves them:
// <outputFolder><base>-0001.<ext>, ... A piece whose name cannot be made
// (a source name without an extension) is planned without one.
CutPlan NamePieces(const std::string& sourcePath, const std::string& outputFolder, std::int32_t slideCount,
                   std::vector<PieceSlides> pieces);

// Where each source slide lands, for links between the pieces: in the
// first piece that holds it.
std::shared_ptr<const engine::SiblingPieces> SiblingPiecesOf(const CutPlan& plan);

}  // namespace orvanta
