#pragma once
// The presentation part of a piece (ppt/presentation.xml) and the show
// settings that name its slides (presProps.xml): rewritten from the
// source's so that they speak only of the piece's slides and of the masters
// those slides use.

#include <cstddef>

#include "part_graph.h"

namespace orvanta::engine {

// Adds the piece's presentation part to `graph`, with its relationships and
// rewritten text, and returns its index.
std::size_t rewritePresentationPart(PartGraph& graph, const PackageFormat& format);

}  // namespace orvanta::engine
