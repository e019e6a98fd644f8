#pragma once
// Links from a piece to slides that another piece of the same cut holds.
// PowerPoint stores a jump into another presentation as a hyperlink whose
// action is "ppaction://hlinkpres?slideindex=K" and whose relationship is an
// external hyperlink to that presentation's file; the pieces lie side by
// side, so the file name alone is the target.

#include <cstdint>
#include <functional>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>

namespace orvanta::engine {

inline constexpr std::string_view kHyperlinkRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";

// The action of a link that opens another presentation at slide `slide`
// (from 1). Microsoft's notes on PowerPoint's action values name the slide
// index as the one field of this action.
std::string presentationJumpAction(std::int32_t slide);

// A relationship target for a file in the same folder as the piece: the
// name as a relative URI, with everything a URI may not hold as it is
// percent-encoded (a ":" too, which would otherwise read as a scheme).
std::string siblingFileTarget(const std::string& fileName);

// Rewrites the references of a part to relationships that changed: an
// element referring to a relationship that `dangling` names goes (a
// hyperlink on a run or a shape loses its link, not its text or shape); a
// hyperlink referring to one of `crossLinks` (relationship id -> slide
// number in the other piece) becomes a jump into that piece, and any other
// element referring to one goes. The cross links that some hyperlink still
// uses are added to `usedCrossLinks`. Returns true when anything changed.
bool rewriteSlideReferences(pugi::xml_node root, const std::function<bool(const std::string&)>& dangling,
                            const std::map<std::string, std::int32_t>& crossLinks,
                            std::set<std::string>& usedCrossLinks);

}  // namespace orvanta::engine
