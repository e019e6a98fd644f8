#pragma once
// Writing the parts of a piece as a zip package: [Content_Types].xml built
// from the parts actually written, relationships parts, rewritten parts as
// their new bytes and parts taken over unchanged as their compressed bytes.

#include <cstddef>
#include <string>
#include <vector>

#include "part_graph.h"

namespace orvanta::engine {

// Writes `fileName` whole or not at all: an existing file is replaced only
// once the new one is complete.
void writePiecePackage(PartGraph& graph, const std::vector<PieceRelationship>& packageRels,
                       std::size_t presentationIndex, const std::string& fileName);

}  // namespace orvanta::engine
