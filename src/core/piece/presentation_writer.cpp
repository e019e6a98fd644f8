// Writing a presentation made of some slides of one source package.
//
// The package is treated as a graph (part_graph.h): starting from the chosen
// slides and the presentation part, only parts reachable through
// relationships are written. The presentation part is rewritten for the
// piece's slides (presentation_part.h), and the result is written as a zip
// package (piece_package.h).

#include "presentation_writer.h"

#include "error_trap.h"
#include "part_graph.h"
#include "piece_package.h"
#include "presentation_part.h"
#include "slide_data.h"

namespace orvanta::engine {

namespace {

// The package's own relationships, pointing at the piece's parts; the
// source's thumbnail (a picture of its first slide) is left out.
std::vector<PieceRelationship> packageRelationships(PartGraph& graph, size_t presentationIndex) {
  const opc::Package& pkg = graph.package();
  std::vector<PieceRelationship> packageRels;
  int next = 1;
  for (const auto& r : pkg.relationships("")) {
    if (r.type == opc::reltype::kThumbnail) continue;  // a picture of the source's first slide
    std::string id = "rId" + std::to_string(next++);
    if (!r.pointsToPart()) {
      packageRels.push_back(PieceRelationship{id, r.type, r.target, r.external, r.fragmentOnly});
      continue;
    }
    if (r.type == opc::reltype::kOfficeDocument) {
      packageRels.push_back(PieceRelationship{id, r.type, graph.parts()[presentationIndex].name, false});
      continue;
    }
    const opc::PartInfo* t = graph.usableTarget(r);
    if (!t) {
      graph.warnMissing(-1, "", pkg.targetFault(r), "");
      continue;
    }
    if (graph.isSlidePart(*t)) continue;  // a slide comes into a piece as one of its slides, or not at all
    size_t idx = graph.include(t->name, -1);
    packageRels.push_back(PieceRelationship{id, r.type, graph.parts()[idx].name, false});
  }
  return packageRels;
}

}  // namespace

PieceToWrite planPresentation(const Deck& deck, const std::vector<std::shared_ptr<SlideData>>& slides,
                              const std::string& fileName, const SiblingPieces* siblings) {
  const PackageFormat* format = formatForFileName(fileName);
  if (!format) throw Failure(FailureKind::Other, "Cannot save \"" + fileName + "\": unknown presentation format");
  PartGraph graph(deck, slides, siblings);
  graph.addSlides();
  const size_t presentationIndex = rewritePresentationPart(graph, *format);
  graph.followPending();
  const std::vector<PieceRelationship> packageRels = packageRelationships(graph, presentationIndex);
  graph.followPending();
  graph.rewriteAppProperties(packageRels);
  graph.finishContents();
  return PieceToWrite{planPiecePackage(graph, packageRels, presentationIndex, fileName), graph.missingParts()};
}

void writePresentation(const Deck& deck, const std::vector<std::shared_ptr<SlideData>>& slides,
                       const std::string& fileName, std::vector<std::string>& warnings, const SiblingPieces* siblings) {
  PieceToWrite piece = planPresentation(deck, slides, fileName, siblings);
  writePiecePackage(std::move(piece.package), *deck.pkg);
  // Only once the piece exists.
  for (std::string& text : deck.notYetWarned(piece.missingParts)) warnings.push_back(std::move(text));
}

}  // namespace orvanta::engine
