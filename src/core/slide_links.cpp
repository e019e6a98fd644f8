/*
 * Builds the action text and relative target for a jump into a sibling piece, reads the show id
 * out of a custom-show action, and rewrites the links of one part's XML tree. rewriteLinks walks
 * the tree with its namespace scope, turns hyperlinks that point at cross links into jumps, and
 * queues for removal every element that refers to a custom show not kept, to a dangling
 * relationship, or (as a non-hyperlink) to a cross link. Queued elements are removed only after
 * the walk, so the walk never meets a node already taken out of the tree.
 */
#include "slide_links.h"

#include <cstring>
#include <vector>

#include "opc_package.h"
#include "package_text.h"
#include "xml_util.h"

namespace orvanta::engine {

namespace {

constexpr std::string_view kR = opc::ns::kRelationships;
// Compared literally and case-sensitively against the start of the action.
constexpr std::string_view kCustomShowAction = "ppaction://customshow?";

// The elements that carry a click or hover action, in runs and shapes alike.
bool isHyperlink(pugi::xml_node n) {
  const std::string_view l = xml::localName(n);
  return l == "hlinkClick" || l == "hlinkHover" || l == "hlinkMouseOver";
}

}  // namespace

std::string presentationJumpAction(std::int32_t slide) {
  return "ppaction://hlinkpres?slideindex=" + std::to_string(slide);
}

// Any ':' that encodeTarget leaves in place becomes "%3A", so a name such as "a:b.pptx" cannot be
// read as a URI with the scheme "a".
std::string siblingFileTarget(const std::string& fileName) {
  std::string out;
  for (char c : encodeTarget(fileName)) {
    if (c == ':') {
      out += "%3A";
    } else {
      out += c;
    }
  }
  return out;
}

std::string customShowOf(std::string_view action) {
  if (action.substr(0, kCustomShowAction.size()) != kCustomShowAction) return {};
  std::string_view query = action.substr(kCustomShowAction.size());
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view field = query.substr(0, amp);
    if (field.substr(0, 3) == "id=") return std::string(field.substr(3));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

bool rewriteLinks(pugi::xml_node root, LinkRewrite& rewrite) {
  std::vector<pugi::xml_node> doomed;
  bool changed = false;
  xml::walkInScope(root, [&](pugi::xml_node n, const xml::NamespaceScope& scope) {
    if (rewrite.customShows && isHyperlink(n)) {
      const std::string show = customShowOf(n.attribute("action").value());
      // A null customShows turns this check off; a show id found in the set keeps its link.
      if (!show.empty() && !rewrite.customShows->count(show)) {
        doomed.push_back(n);
        return false;
      }
    }
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      // Only prefixed attributes whose prefix the scope binds to the relationships namespace
      // count, whatever the prefix is; empty values are passed over.
      if (!a.value()[0] || !std::strchr(a.name(), ':') || scope.namespaceOfAttribute(a) != kR) continue;
      // Dangling is asked first, so a relationship that is both dangling and a cross link removes
      // the element.
      if (rewrite.dangling && rewrite.dangling(a.value())) {
        doomed.push_back(n);
        return false;
      }
      if (!rewrite.crossLinks) continue;
      auto link = rewrite.crossLinks->find(a.value());
      if (link == rewrite.crossLinks->end()) continue;
      // An element that is not a hyperlink but refers to a cross link cannot jump, so the whole
      // element is queued.
      if (!isHyperlink(n)) {
        doomed.push_back(n);
        return false;
      }
      pugi::xml_attribute action = n.attribute("action");
      // An existing action is overwritten.
      if (!action) action = n.append_attribute("action");
      action.set_value(presentationJumpAction(link->second).c_str());
      rewrite.usedCrossLinks.insert(link->first);
      changed = true;
    }
    return true;
  });
  for (pugi::xml_node n : doomed) n.parent().remove_child(n);
  // True when a hyperlink was retargeted or any element was removed.
  return changed || !doomed.empty();
}

}  // namespace orvanta::engine
