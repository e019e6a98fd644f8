#pragma once
// Writing the parts of a piece as a zip package: [Content_Types].xml built
// from the parts actually written, relationships parts, rewritten parts as
// their new bytes and parts taken over unchanged as their compressed bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "part_graph.h"

namespace orvanta::engine {

// One zip entry of a piece: bytes made for it, or an entry of the source
// taken over as the source stores it.
struct PieceEntry {
  std::string name;
  std::optional<std::string> bytes;
  // A source entry: the source package's own record of it (the package
  // outlives the writing of its pieces).
  const opc::PartInfo* source = nullptr;
};

// Everything a piece's file holds, decided before a byte of it is written:
// writing needs nothing else of the source's package, so it can happen on
// another thread while the next piece is put together.
struct PiecePackage {
  std::string fileName;
  std::int64_t partsTime = 0;  // date of the parts made here
  std::vector<PieceEntry> entries;
};

PiecePackage planPiecePackage(PartGraph& graph, const std::vector<PieceRelationship>& packageRels,
                              std::size_t presentationIndex, const std::string& fileName);

// Writes the file whole or not at all: an existing file is replaced only
// once the new one is complete. Entries taken over are read from `source`'s
// file, which may be read from any thread.
void writePiecePackage(PiecePackage piece, const opc::Package& source);

}  // namespace orvanta::engine
