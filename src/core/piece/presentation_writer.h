#pragma once
// Writing a presentation made of some slides of one source package.

#include <memory>
#include <string>
#include <vector>

#include "piece_writer.h"

namespace orvanta {
struct SiblingPieces;
}  // namespace orvanta

namespace orvanta::engine {

class Deck;
class SlideData;

// Writes a presentation made of `slides` (all from `deck`) as `fileName`;
// links to slides that `siblings` place in other pieces point at those.
// References to parts missing from the source are left out, as a reader
// shows them, each with a line in `warnings`.
void writePresentation(const Deck& deck, const std::vector<std::shared_ptr<SlideData>>& slides,
                       const std::string& fileName, std::vector<std::string>& warnings,
                       const SiblingPieces* siblings = nullptr);

// What writePresentation would write, worked out without writing it.
PieceToWrite planPresentation(const Deck& deck, const std::vector<std::shared_ptr<SlideData>>& slides,
                              const std::string& fileName, const SiblingPieces* siblings = nullptr);

}  // namespace orvanta::engine
