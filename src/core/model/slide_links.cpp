/*
 * Finds and rewrites the references in a part's XML that a piece can no longer honour. These are
 * attributes in the relationships namespace, custom-show actions on hyperlinks, and slide, section
 * and summary zoom objects. walkLinks serves both rewriteLinks, which changes the document, and
 * the tree form of linksNeedRewrite, which changes nothing. linkUsesOf gathers what that check
 * needs once, so the list form of linksNeedRewrite can answer without walking the tree.
 * keepZoomsOfPiece renumbers zooms whose target survives and replaces the others by their fallback
 * or removes them.
 */
#include "slide_links.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "error_trap.h"
#include "opc_package.h"
#include "package_text.h"
#include "xml_util.h"

namespace orvanta::engine {

namespace {

constexpr std::string_view kR = opc::ns::kRelationships;
// Compared as a literal, case-sensitive prefix.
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

std::string siblingFileTarget(const std::string& fileName) {
  std::string out;
  for (char c : encodeTarget(fileName)) {
    // If encodeTarget leaves a colon as it is, "a:b.pptx" becomes "a%3Ab.pptx".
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
  // Goes through the &-separated fields, and the first one starting with "id=" wins. For example,
  // "...customshow?return=true&id=7" skips "return=true" and gives "7". A field "id=" with nothing
  // after it gives "", as a non-show action does.
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view field = query.substr(0, amp);
    if (field.substr(0, 3) == "id=") return std::string(field.substr(3));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

namespace {

// Walks the part for what `rewrite` changes. Applying: changes it and tells
// whether anything changed. Only looking: tells whether anything would,
// as soon as it finds the first such element, and changes nothing.
bool walkLinks(pugi::xml_node root, LinkRewrite& rewrite, bool apply) {
  // Removals wait until the walk is over, so no node is taken out while the walk is still moving
  // through the tree.
  std::vector<pugi::xml_node> doomed;
  bool changed = false;
  xml::walkInScope(root, [&](pugi::xml_node n, const xml::NamespaceScope& scope) {
    // While only looking, every element after the first change is passed over.
    if (changed && !apply) return false;
    if (rewrite.customShows && isHyperlink(n)) {
      const std::string show = customShowOf(n.attribute("action").value());
      // An empty result means the action starts no custom show, so the element falls through to
      // the attribute checks.
      if (!show.empty() && !rewrite.customShows->count(show)) {
        doomed.push_back(n);
        changed = true;
        return false;
      }
    }
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      // Only non-empty attributes with a prefix that resolves to the relationships namespace
      // count. Unprefixed attributes have no colon and are skipped.
      if (!a.value()[0] || !std::strchr(a.name(), ':') || scope.namespaceOfAttribute(a) != kR) continue;
      if (rewrite.dangling && rewrite.dangling(a.value())) {
        doomed.push_back(n);
        changed = true;
        return false;
      }
      if (!rewrite.crossLinks) continue;
      auto link = rewrite.crossLinks->find(a.value());
      if (link == rewrite.crossLinks->end()) continue;
      // A cross-linked element counts as a change whether it is redirected or removed.
      changed = true;
      if (!isHyperlink(n)) {
        doomed.push_back(n);
        return false;
      }
      // The looking pass leaves before touching the action.
      if (!apply) return false;
      pugi::xml_attribute action = n.attribute("action");
      if (!action) action = n.append_attribute("action");
      action.set_value(presentationJumpAction(link->second).c_str());
      // The r:id attribute stays on the hyperlink, so its relationship is still needed. The caller
      // learns this through usedCrossLinks.
      rewrite.usedCrossLinks.insert(link->first);
    }
    return true;
  });
  if (apply) {
    for (pugi::xml_node n : doomed) n.parent().remove_child(n);
  }
  return changed;
}

}  // namespace

bool rewriteLinks(pugi::xml_node root, LinkRewrite& rewrite) { return walkLinks(root, rewrite, true); }

bool linksNeedRewrite(pugi::xml_node root, const LinkRewrite& rewrite) {
  // A copy is made because walkLinks takes a non-const rewrite.
  LinkRewrite looking = rewrite;
  return walkLinks(root, looking, false);
}

namespace {

using NodeKey = const pugi::xml_node_struct*;

// The namespace declarations of the elements that hold any, each prefix
// bound by the first declaration of it on its element, as lookupNamespace
// finds it; a prefix resolves by the nearest of them. Where a part holds
// declarations only on its root, as nearly all do, this costs one probe an
// element between a reference and its root.
class Declarations {
 public:
  void add(pugi::xml_node element, std::string_view prefix, std::string_view uri) {
    // emplace does not overwrite, so the first declaration of a prefix on an element wins. An
    // empty prefix stands for the default namespace. The views point into the document's strings
    // and last only while it is unchanged.
    byElement_[element.internal_object()].emplace(prefix, uri);
  }
  std::string_view resolve(pugi::xml_node n, std::string_view prefix) const {
    // The xml prefix is bound by the XML rules themselves and is never declared.
    if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
    for (; n && n.type() == pugi::node_element; n = n.parent()) {
      auto e = byElement_.find(n.internal_object());
      if (e == byElement_.end()) continue;
      auto p = e->second.find(prefix);
      if (p != e->second.end()) return p->second;
    }
    return {};
  }

 private:
  std::unordered_map<NodeKey, std::unordered_map<std::string_view, std::string_view>> byElement_;
};

void sortUnique(std::vector<std::string>& v) {
  // unique removes only adjacent duplicates, so the sort must come first.
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

LinkUses linkUsesOf(pugi::xml_node root) {
  LinkUses uses;
  Declarations declarations;
  std::vector<std::pair<pugi::xml_node, pugi::xml_attribute>> prefixed;
  // Those of `n`'s attributes that declare, and those that may refer.
  auto sort = [&](pugi::xml_node n, bool refers) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      const char* name = a.name();
      // "xmlns" alone declares the default namespace and "xmlns:a" declares "a". A name such as
      // "xmlnsx" is neither.
      if (std::strncmp(name, "xmlns", 5) == 0 && (name[5] == '\0' || name[5] == ':')) {
        declarations.add(n, name[5] ? std::string_view(name + 6) : std::string_view(), a.value());
      } else if (refers && a.value()[0] && std::strchr(name, ':') && name[0] != ':') {
        prefixed.emplace_back(n, a);
      }
    }
  };
  // Ancestors of root are scanned for declarations only, so prefixes bound above the part's root
  // still resolve.
  for (pugi::xml_node e = root.parent(); e && e.type() == pugi::node_element; e = e.parent()) sort(e, false);
  try {
    xml::walk(root, [&](pugi::xml_node n) {
      if (n.type() != pugi::node_element) return true;
      if (isHyperlink(n)) {
        std::string show = customShowOf(n.attribute("action").value());
        if (!show.empty()) uses.customShows.push_back(std::move(show));
      }
      sort(n, true);
      return true;
    });
  } catch (const Failure&) {  // nested too deeply
    // Both lists stay empty, and known is false.
    return LinkUses{{}, {}, false};
  }
  // Resolution waits until every declaration is in, because an attribute may come before the xmlns
  // on the same element that binds its prefix. For example, r:id="rId3" with xmlns:r bound to kR
  // on the root records "rId3".
  for (const auto& [owner, a] : prefixed) {
    const std::string_view name = a.name();
    if (declarations.resolve(owner, name.substr(0, name.find(':'))) == kR) uses.references.emplace_back(a.value());
  }
  sortUnique(uses.references);
  sortUnique(uses.customShows);
  return uses;
}

bool linksNeedRewrite(const LinkUses& uses, const LinkRewrite& rewrite) {
  // Makes the same three tests as walkLinks, on the gathered lists, with no tree walk. It is only
  // meaningful when uses.known is true.
  for (const std::string& id : uses.references) {
    if ((rewrite.dangling && rewrite.dangling(id)) || (rewrite.crossLinks && rewrite.crossLinks->count(id))) {
      return true;
    }
  }
  if (!rewrite.customShows) return false;
  return std::any_of(uses.customShows.begin(), uses.customShows.end(),
                     [&](const std::string& show) { return !rewrite.customShows->count(show); });
}

namespace {

constexpr std::string_view kSlideZoom = "http://schemas.microsoft.com/office/powerpoint/2016/slidezoom";
constexpr std::string_view kSectionZoom = "http://schemas.microsoft.com/office/powerpoint/2016/sectionzoom";
constexpr std::string_view kSummaryZoom = "http://schemas.microsoft.com/office/powerpoint/2016/summaryzoom";

// The nearest enclosing element named `local` in `ns`.
pugi::xml_node enclosing(pugi::xml_node n, std::string_view ns, std::string_view local) {
  // The search starts at the parent, so n itself never matches.
  for (pugi::xml_node p = n.parent(); p; p = p.parent()) {
    if (p.type() == pugi::node_element && xml::is(p, ns, local)) return p;
  }
  return {};
}

// Puts the fallback's shapes where the alternate content stood, each
// carrying the namespace declarations it had in scope there.
void replaceByFallback(pugi::xml_node alternate, pugi::xml_node fallback) {
  pugi::xml_node parent = alternate.parent();
  for (pugi::xml_node c = fallback.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    pugi::xml_node moved = parent.insert_copy_before(c, alternate);
    // Declarations come from the Fallback first and then the AlternateContent, and never replace
    // one the shape already has. A prefix declared on both therefore takes the Fallback's, the
    // nearer binding. Declarations above the AlternateContent stay in scope, because the shape
    // keeps the same parent.
    for (pugi::xml_node holder : {fallback, alternate}) {
      for (pugi::xml_attribute a = holder.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view name = a.name();
        if (name.substr(0, 5) != "xmlns" || moved.attribute(a.name())) continue;
        moved.append_attribute(a.name()).set_value(a.value());
      }
    }
  }
  // The alternate is removed only after every copy has been inserted before it.
  parent.remove_child(alternate);
}

}  // namespace

bool keepZoomsOfPiece(pugi::xml_node root, const ZoomTargets& targets) {
  std::vector<pugi::xml_node> lost;  // zoom objects whose target the piece lacks
  bool changed = false;
  xml::walk(root, [&](pugi::xml_node n) {
    const std::string_view local = xml::localName(n);
    // A cheap suffix test comes before any namespace check. Requiring at least 6 characters keeps
    // a bare "ZmObj" from matching. Every ZmObj element returns false below, whatever its
    // namespace.
    if (local.size() < 6 || local.substr(local.size() - 5) != "ZmObj") return true;
    if (local == "sldZmObj" && xml::is(n, kSlideZoom, local)) {
      // The id is narrowed to 32 bits for the lookup, while the comparison below uses the full
      // value. For example, sldId 256 mapped to 258 is rewritten and counts as a change, while 256
      // mapped to 256 is left untouched.
      auto it = targets.slideIds.find(static_cast<std::uint32_t>(n.attribute("sldId").as_ullong()));
      if (it == targets.slideIds.end()) {
        lost.push_back(n);
      } else if (n.attribute("sldId").as_ullong() != it->second) {
        n.attribute("sldId").set_value(it->second);
        changed = true;
      }
    } else if ((local == "sectionZmObj" && xml::is(n, kSectionZoom, local)) ||
               (local == "summaryZmObj" && xml::is(n, kSummaryZoom, local))) {
      // Section and summary zooms are kept or lost but never renumbered, since section ids stay
      // the same.
      if (!targets.sections.count(n.attribute("sectionId").value())) lost.push_back(n);
    }
    return false;
  });
  // What gives way, each once (a summary zoom holds several zoom objects),
  // found before anything is taken out.
  std::vector<pugi::xml_node> giving;
  for (pugi::xml_node zoom : lost) {
    // The enclosing mc:AlternateContent is preferred, then p:graphicFrame. A lost zoom inside
    // neither stays where it is.
    pugi::xml_node c = enclosing(zoom, opc::ns::kMarkupCompatibility, "AlternateContent");
    if (!c) c = enclosing(zoom, opc::ns::kPresentationML, "graphicFrame");
    // A container is listed once even when several of its zoom objects are lost.
    if (c && std::find(giving.begin(), giving.end(), c) == giving.end()) giving.push_back(c);
  }
  for (pugi::xml_node c : giving) {
    pugi::xml_node fallback = xml::child(c, opc::ns::kMarkupCompatibility, "Fallback");
    if (fallback) {
      replaceByFallback(c, fallback);
    } else {
      c.parent().remove_child(c);
    }
    changed = true;
  }
  return changed;
}

}  // namespace orvanta::engine
