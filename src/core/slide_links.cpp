#include "slide_links.h"

#include <cstring>
#include <vector>

#include "opc_package.h"
#include "package_text.h"
#include "xml_util.h"

namespace orvanta::engine {

namespace {

constexpr std::string_view kR = opc::ns::kRelationships;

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
    if (c == ':') {
      out += "%3A";
    } else {
      out += c;
    }
  }
  return out;
}

bool rewriteSlideReferences(pugi::xml_node root, const std::function<bool(const std::string&)>& dangling,
                            const std::map<std::string, std::int32_t>& crossLinks,
                            std::set<std::string>& usedCrossLinks) {
  std::vector<pugi::xml_node> doomed;
  bool changed = false;
  xml::walk(root, [&](pugi::xml_node n) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      if (!a.value()[0] || !std::strchr(a.name(), ':') || xml::namespaceOfAttribute(n, a) != kR) continue;
      if (dangling(a.value())) {
        doomed.push_back(n);
        return false;
      }
      auto link = crossLinks.find(a.value());
      if (link == crossLinks.end()) continue;
      if (!isHyperlink(n)) {
        doomed.push_back(n);
        return false;
      }
      pugi::xml_attribute action = n.attribute("action");
      if (!action) action = n.append_attribute("action");
      action.set_value(presentationJumpAction(link->second).c_str());
      usedCrossLinks.insert(link->first);
      changed = true;
    }
    return true;
  });
  for (pugi::xml_node n : doomed) n.parent().remove_child(n);
  return changed || !doomed.empty();
}

}  // namespace orvanta::engine
