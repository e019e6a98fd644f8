// What every piece of a deck needs from the deck's own presentation-wide
// parts, worked out once per deck rather than once per piece.

#include "deck.h"
#include "error_trap.h"
#include "xml_util.h"

namespace orvanta::engine {

const Deck::MainRelationships& Deck::mainRelationships() const {
  if (!mainRelationships_) {
    auto sorted = std::make_unique<MainRelationships>();
    sorted->slideRelIds.resize(slides.size());
    for (const opc::Relationship& r : pkg->relationships(mainPart)) {
      if (!r.pointsToPart() || r.type != opc::reltype::kSlide) {
        sorted->others.push_back(&r);
        continue;
      }
      // A slide relationship to a part that is not a listed slide names
      // nothing a piece can hold.
      const opc::PartInfo* target = pkg->find(r.resolved);
      auto listed = target ? slideIndexByPart.find(target->name) : slideIndexByPart.end();
      if (listed != slideIndexByPart.end()) sorted->slideRelIds[listed->second].push_back(r.id);
    }
    mainRelationships_ = std::move(sorted);
  }
  return *mainRelationships_;
}

const std::string& Deck::appPropertiesTemplate(const std::string& part) const {
  auto it = appTemplates_.find(part);
  if (it != appTemplates_.end()) return it->second;
  pugi::xml_document doc;
  xml::parse(doc, pkg->readXml(part), part);
  pugi::xml_node root = doc.document_element();
  for (pugi::xml_node c = root.first_child(); c;) {
    pugi::xml_node next = c.next_sibling();
    std::string_view l = xml::localName(c);
    if (l == "HeadingPairs" || l == "TitlesOfParts") root.remove_child(c);
    c = next;
  }
  return appTemplates_.emplace(part, xml::serialize(doc)).first->second;
}

}  // namespace orvanta::engine
