#pragma once
// The presentation part of a piece (ppt/presentation.xml) and the show
// settings that name its slides (presProps.xml): rewritten from the
// source's so that they speak only of the piece's slides and of the masters
// those slides use.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "part_graph.h"

namespace orvanta::engine {

// Adds the piece's presentation part to `graph`, with its relationships and
// rewritten text, rewrites the show settings to match, and returns the
// presentation part's index.
std::size_t rewritePresentationPart(PartGraph& graph, const PackageFormat& format);

// Slide ids for a piece's slides, given their ids in the source: the
// source's own where valid and unique, otherwise free ones from the allowed
// range (never "largest + 1": some writers count down from the top).
std::vector<std::uint32_t> pieceSlideIds(const std::vector<std::uint32_t>& sourceIds);

// How the piece's presentation part differs from the source's.
struct PresentationEdit {
  // The piece's slide list in order: slide id and relationship id.
  std::vector<std::pair<std::uint32_t, std::string>> slideList;
  // Relationship ids of the source's presentation part that the piece
  // keeps, with their new ids; an element referring to any other goes.
  std::unordered_map<std::string, std::string> newRelId;
  // The source's relationship ids of the slides that are in the piece.
  std::unordered_set<std::string> pieceSlideRelIds;
  // Source slide id -> the piece's, for the slides in the piece.
  std::unordered_map<std::uint32_t, std::uint32_t> newSlideId;
  // When the piece's slides stand together in the source: how many source
  // slides come before the first. Slide numbers shown on the slides go on
  // from there.
  std::size_t slidesBefore = 0;
};

// Edits the presentation part's document element `presentation` (read from
// the source, slide list and all) into the piece's: slide list, first slide
// number, custom shows and sections with only the piece's slides, and
// renumbered references. Returns the ids of the custom shows that remain.
std::set<std::string> editPresentationXml(pugi::xml_node presentation, const PresentationEdit& edit);

// The show settings part (presProps.xml) for a piece of `slideCount` slides
// whose custom shows `keptCustomShows` remain: a custom show or slide range
// that no longer exists goes. nullopt when the source's text can stay.
std::optional<std::string> showPropertiesForPiece(const std::string& presPropsXml, const std::string& partName,
                                                  const std::set<std::string>& keptCustomShows, std::size_t slideCount);

}  // namespace orvanta::engine
