#pragma once
// Links from a piece to slides and shows it may no longer hold. PowerPoint
// stores a jump into another presentation as a hyperlink whose action is
// "ppaction://hlinkpres?slideindex=K" and whose relationship is an external
// hyperlink to that presentation's file; the pieces of a cut lie side by
// side, so the file name alone is the target.

#include <cstdint>
#include <functional>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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

// The id of the custom show that a link's action starts
// ("ppaction://customshow?id=2&return=true" gives "2"); "" for other actions.
std::string customShowOf(std::string_view action);

// How the references of one part change.
struct LinkRewrite {
  // An element referring to a relationship named here goes (a hyperlink on
  // a run or a shape loses its link, not its text or shape).
  std::function<bool(const std::string&)> dangling;
  // Relationship id -> slide number in another piece: a hyperlink referring
  // to one becomes a jump into that piece; any other element goes.
  const std::map<std::string, std::int32_t>* crossLinks = nullptr;
  // The custom shows the piece still has, by id; a link that starts any
  // other goes. Null: such links are left alone.
  const std::set<std::string>* customShows = nullptr;
  // Out: the cross links that some hyperlink still uses.
  std::set<std::string> usedCrossLinks;
};

// Applies `rewrite` to the part's document; true when anything changed.
bool rewriteLinks(pugi::xml_node root, LinkRewrite& rewrite);
// Whether `rewrite` would change anything in the part's document, which it
// leaves as it is.
bool linksNeedRewrite(pugi::xml_node root, const LinkRewrite& rewrite);

// What linksNeedRewrite looks at in a part, gathered once: the values of
// its attributes in the relationships namespace and the custom shows its
// links start, each sorted, each value once.
struct LinkUses {
  std::vector<std::string> references;
  std::vector<std::string> customShows;
  // False for a part nested deeper than any walk goes: that fault is
  // reported where the part's links are rewritten, as it always was.
  bool known = true;
};
LinkUses linkUsesOf(pugi::xml_node root);
// linksNeedRewrite for a part whose links are `uses` (and known).
bool linksNeedRewrite(const LinkUses& uses, const LinkRewrite& rewrite);

// What the zooms of a piece (PowerPoint's slide, section and summary
// zooms, which name their targets by slide id and section id, not by
// relationship) may still show: the piece's slides, source id -> the
// piece's id, and the sections that keep a slide in it.
struct ZoomTargets {
  std::map<std::uint32_t, std::uint32_t> slideIds;
  std::set<std::string> sections;
};

// A zoom whose slide or section is in the piece points at the slide's id
// in the piece. One whose target the piece lacks gives way to what
// PowerPoint stores for readers without zooms (the mc:Fallback: a picture
// whose link then opens the sibling piece), or goes when there is none.
// True when anything changed.
bool keepZoomsOfPiece(pugi::xml_node root, const ZoomTargets& targets);

}  // namespace orvanta::engine
