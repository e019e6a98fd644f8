// The sections of a deck, read from its presentation part's extension list
// (p14:sectionLst), which names each section's slides by id.

#include "deck.h"
#include "error_trap.h"
#include "xml_util.h"

namespace orvanta::engine {

namespace {

// Namespace URIs compared by xml::child and xml::is below; pugixml itself does not resolve
// prefixes.
constexpr std::string_view kP = opc::ns::kPresentationML;
constexpr std::string_view kP14 = opc::ns::kP14;

}  // namespace

// Parses the main part only on the first call and keeps the result in sectionSlides_, so later
// calls return the same vector. Every ext of the extension list is searched for a p14:sectionLst
// child. An ext without one gives an empty node, whose loop does not run.
const std::vector<Deck::SectionSlides>& Deck::sectionSlides() const {
  if (!sectionSlides_) {
    auto sections = std::make_unique<std::vector<SectionSlides>>();
    pugi::xml_document doc;
    xml::parse(doc, pkg->readXml(mainPart), mainPart);
    pugi::xml_node extList = xml::child(doc.document_element(), kP, "extLst");
    for (pugi::xml_node ext = extList.first_child(); ext; ext = ext.next_sibling()) {
      pugi::xml_node list = xml::child(ext, kP14, "sectionLst");
      for (pugi::xml_node sec = list.first_child(); sec; sec = sec.next_sibling()) {
        if (!xml::is(sec, kP14, "section")) continue;
        // A missing id or name attribute yields an empty string from pugixml, not a failure.
        SectionSlides section{sec.attribute("id").value(), sec.attribute("name").value(), {}};
        pugi::xml_node ids = xml::child(sec, kP14, "sldIdLst");
        for (pugi::xml_node id = ids.first_child(); id; id = id.next_sibling()) {
          if (xml::is(id, kP14, "sldId"))
            section.slideIds.push_back(static_cast<std::uint32_t>(id.attribute("id").as_ullong()));
        }
        sections->push_back(std::move(section));
      }
    }
    // Kept even when empty, so a deck without sections is not parsed again.
    sectionSlides_ = std::move(sections);
  }
  return *sectionSlides_;
}
}  // namespace orvanta::engine
