// The sections of an opened presentation, read from its presentation part's
// extension list (p14:sectionLst), which names each section's slides by id.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "cut_plan.h"
#include "deck.h"
#include "engine.h"
#include "error_trap.h"
#include "xml_util.h"

namespace orvanta::engine {

namespace {

constexpr std::string_view kP = opc::ns::kPresentationML;
constexpr std::string_view kP14 = opc::ns::kP14;

}  // namespace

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
        SectionSlides section{sec.attribute("id").value(), sec.attribute("name").value(), {}};
        pugi::xml_node ids = xml::child(sec, kP14, "sldIdLst");
        for (pugi::xml_node id = ids.first_child(); id; id = id.next_sibling()) {
          if (xml::is(id, kP14, "sldId"))
            section.slideIds.push_back(static_cast<std::uint32_t>(id.attribute("id").as_ullong()));
        }
        sections->push_back(std::move(section));
      }
    }
    sectionSlides_ = std::move(sections);
  }
  return *sectionSlides_;
}

std::vector<Section> Presentation::sections() const {
  ensureOpen();
  // The source's sections speak of the source's slides: they describe this
  // presentation only while it holds those very slides in their order.
  bool asOpened = deck_ && slides_.size() == deck_->slides.size();
  for (std::size_t i = 0; asOpened && i < slides_.size(); ++i) asOpened = slides_[i]->part == deck_->slides[i].part;
  if (!asOpened) throw Failure("Only a presentation opened from a file can tell its sections");
  std::unordered_map<std::uint32_t, std::int32_t> numberOfId;
  for (std::size_t i = 0; i < deck_->slides.size(); ++i) {
    numberOfId.emplace(deck_->slides[i].id, static_cast<std::int32_t>(i + 1));
  }
  std::vector<Section> sections;
  std::unordered_set<std::int32_t> placed;
  for (const Deck::SectionSlides& listed : deck_->sectionSlides()) {
    Section section;
    section.name = listed.name;
    for (const std::uint32_t id : listed.slideIds) {
      auto it = numberOfId.find(id);
      if (it != numberOfId.end() && placed.insert(it->second).second) section.slides.push_back(it->second);
    }
    std::sort(section.slides.begin(), section.slides.end());
    sections.push_back(std::move(section));
  }
  return sections;
}

}  // namespace orvanta::engine
