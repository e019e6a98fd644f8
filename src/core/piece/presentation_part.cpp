#include "presentation_part.h"

#include <cstring>
#include <memory>

#include "error_trap.h"
#include "xml_util.h"

namespace orvanta::engine {

namespace {

constexpr std::string_view kP = opc::ns::kPresentationML;
constexpr std::string_view kR = opc::ns::kRelationships;
constexpr std::string_view kP14 = opc::ns::kP14;
constexpr std::uint32_t kMinSlideId = 256;
constexpr std::uint32_t kMaxSlideId = 2147483647u;
constexpr std::uint64_t kMinMasterId = 2147483648u;
constexpr std::uint64_t kMaxMasterId = 0xFFFFFFFFull;

bool hasElementChild(pugi::xml_node n) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element) return true;
  }
  return false;
}

// Slide numbers shown on the slides stay those of the source: a piece of
// consecutive slides starts counting where its first slide stood.
void continueSlideNumbers(pugi::xml_node root, std::size_t slidesBefore) {
  if (slidesBefore == 0) return;
  pugi::xml_attribute num = root.attribute("firstSlideNum");
  const long long start = (num ? num.as_llong(1) : 1) + static_cast<long long>(slidesBefore);
  if (!num) num = root.append_attribute("firstSlideNum");
  num.set_value(start);
}

// The slide list names the piece's slides, under the element name the
// source used.
void writeSlideList(pugi::xml_node root, const std::vector<std::pair<std::uint32_t, std::string>>& slides) {
  pugi::xml_node list = xml::child(root, kP, "sldIdLst");
  if (!list) return;
  std::string qname;
  for (pugi::xml_node c = list.first_child(); c; c = c.next_sibling()) {
    if (xml::is(c, kP, "sldId")) qname = c.name();
  }
  while (list.first_child()) list.remove_child(list.first_child());
  if (qname.empty()) qname = xml::qualified(xml::prefixFor(list, kP, "p"), "sldId");
  std::string rq = xml::qualified(xml::prefixFor(list, kR, "r"), "id");
  for (const auto& [id, relId] : slides) {
    pugi::xml_node s = list.append_child(qname.c_str());
    s.append_attribute("id").set_value(id);
    s.append_attribute(rq.c_str()).set_value(relId.c_str());
  }
}

// Custom shows keep the slides of this piece and vanish when empty.
std::set<std::string> keepCustomShowsOfPiece(pugi::xml_node root,
                                             const std::unordered_set<std::string>& pieceSlideRelIds) {
  std::set<std::string> kept;
  pugi::xml_node shows = xml::child(root, kP, "custShowLst");
  if (!shows) return kept;
  for (pugi::xml_node show = shows.first_child(); show;) {
    pugi::xml_node nextShow = show.next_sibling();
    if (xml::is(show, kP, "custShow")) {
      pugi::xml_node sl = xml::child(show, kP, "sldLst");
      for (pugi::xml_node s = sl.first_child(); s;) {
        pugi::xml_node nextS = s.next_sibling();
        pugi::xml_attribute rid = xml::attribute(s, kR, "id");
        if (!rid || !pieceSlideRelIds.count(rid.value())) sl.remove_child(s);
        s = nextS;
      }
      if (!hasElementChild(sl)) {
        shows.remove_child(show);
      } else {
        kept.insert(show.attribute("id").value());
      }
    }
    show = nextShow;
  }
  if (!hasElementChild(shows)) root.remove_child(shows);
  return kept;
}

// Sections keep their names for the slides they still hold; a section left
// without slides goes, and so does an extension left without sections.
void keepSectionsOfPiece(pugi::xml_node root, const std::unordered_map<std::uint32_t, std::uint32_t>& newSlideId) {
  pugi::xml_node extLst = xml::child(root, kP, "extLst");
  if (!extLst) return;
  for (pugi::xml_node ext = extLst.first_child(); ext;) {
    pugi::xml_node nextExt = ext.next_sibling();
    pugi::xml_node sections = xml::child(ext, kP14, "sectionLst");
    if (sections) {
      for (pugi::xml_node sec = sections.first_child(); sec;) {
        pugi::xml_node nextSec = sec.next_sibling();
        if (sec.type() == pugi::node_element) {
          pugi::xml_node ids = xml::child(sec, kP14, "sldIdLst");
          bool any = false;
          for (pugi::xml_node s = ids.first_child(); s;) {
            pugi::xml_node nextS = s.next_sibling();
            if (s.type() == pugi::node_element) {
              auto it = newSlideId.find(static_cast<std::uint32_t>(s.attribute("id").as_ullong()));
              if (it == newSlideId.end()) {
                ids.remove_child(s);
              } else {
                s.attribute("id").set_value(it->second);
                any = true;
              }
            }
            s = nextS;
          }
          if (!any) sections.remove_child(sec);
        }
        sec = nextSec;
      }
      if (!hasElementChild(sections)) extLst.remove_child(ext);
    }
    ext = nextExt;
  }
  if (!hasElementChild(extLst)) root.remove_child(extLst);
}

// Every r: reference outside the slide list (written with new ids already)
// is renumbered; one whose relationship was left out (an unused master, a
// dropped slide, a macro project) goes with its element.
void renumberReferences(pugi::xml_node root, const std::unordered_map<std::string, std::string>& newRelId) {
  std::vector<pugi::xml_node> doomed;
  pugi::xml_node sldIdLst = xml::child(root, kP, "sldIdLst");
  xml::walkInScope(root, [&](pugi::xml_node n, const xml::NamespaceScope& scope) {
    if (n == sldIdLst) return false;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      if (!std::strchr(a.name(), ':') || scope.namespaceOfAttribute(a) != kR) continue;
      auto it = newRelId.find(a.value());
      if (it == newRelId.end()) {
        doomed.push_back(n);
        return false;
      }
      a.set_value(it->second.c_str());
    }
    return true;
  });
  for (pugi::xml_node n : doomed) {
    pugi::xml_node list = n.parent();
    list.remove_child(n);
    // A notes or handout master left out leaves no empty list behind.
    if (!list.first_child() && (xml::is(list, kP, "notesMasterIdLst") || xml::is(list, kP, "handoutMasterIdLst"))) {
      list.parent().remove_child(list);
    }
  }
}

// Works out the piece's presentation part: which of the source's
// relationships it keeps (and under which new ids), the text edited to
// match, and master and layout ids that the office suite accepts.
class PresentationPartRewrite {
 public:
  PresentationPartRewrite(PartGraph& graph, const PackageFormat& format)
      : graph_(graph),
        deck_(graph.deck()),
        pkg_(graph.package()),
        slides_(graph.slides()),
        format_(format),
        mainSource_(graph.deck().mainPart),
        sourceRels_(graph.deck().mainRelationships().others) {}

  std::size_t run();

 private:
  std::string freshRelId() { return "rId" + std::to_string(nextRelId_++); }
  void keep(const opc::Relationship& r, const std::string& target, bool external = false, bool verbatim = false);
  std::size_t keepPart(const opc::Relationship& r, const std::string& part);

  void relateUsedMasters();
  void relateNotesAndHandoutMasters();
  void relateSlides();
  void relateOtherParts();
  std::string themeTarget(const opc::Relationship& r) const;
  std::size_t slidesBeforePiece() const;
  void fixMasterAndLayoutIds(pugi::xml_document& pres);
  void rewriteShowProperties(const std::set<std::string>& keptCustomShows);

  PartGraph& graph_;
  const Deck& deck_;
  const opc::Package& pkg_;
  const std::vector<std::shared_ptr<SlideData>>& slides_;
  const PackageFormat& format_;
  const std::string& mainSource_;
  // The source's relationships other than those to its slides, in order.
  const std::vector<const opc::Relationship*>& sourceRels_;

  int nextRelId_ = 1;
  std::vector<PieceRelationship> rels_;
  PresentationEdit edit_;
  std::size_t mainIndex_ = 0;
  struct KeptMaster {
    std::string relId;  // in the piece
    std::size_t part;
  };
  std::vector<KeptMaster> keptMasters_;
};

void PresentationPartRewrite::keep(const opc::Relationship& r, const std::string& target, bool external,
                                   bool verbatim) {
  std::string id = freshRelId();
  edit_.newRelId[r.id] = id;
  rels_.push_back(PieceRelationship{id, r.type, target, external, verbatim});
}

std::size_t PresentationPartRewrite::keepPart(const opc::Relationship& r, const std::string& part) {
  std::size_t idx = graph_.include(part, -1);
  keep(r, graph_.parts()[idx].name);
  return idx;
}

// Only the masters that the slides use (reached through their layouts).
void PresentationPartRewrite::relateUsedMasters() {
  opc::FoldedSet usedMasters;
  for (const auto& part : graph_.parts()) {
    if (part.contentType.find("presentationml.slideMaster") != std::string::npos) usedMasters.insert(part.source);
  }
  for (const opc::Relationship* rel : sourceRels_) {
    const opc::Relationship& r = *rel;
    if (!r.pointsToPart() || r.type != opc::reltype::kSlideMaster) continue;
    const opc::PartInfo* t = pkg_.find(r.resolved);
    if (!t || !usedMasters.count(t->name)) continue;
    std::size_t idx = keepPart(r, t->name);
    keptMasters_.push_back(KeptMaster{rels_.back().id, idx});
  }
  if (keptMasters_.empty())
    throw Failure(FailureKind::Damaged, "The presentation is damaged: its slides use no slide master it lists");
}

// A notes or handout master that is missing, damaged or without its theme
// costs only itself: the piece goes without it (and without notes pages,
// which the part graph leaves out for the same reason).
void PresentationPartRewrite::relateNotesAndHandoutMasters() {
  for (const opc::Relationship* rel : sourceRels_) {
    const opc::Relationship& r = *rel;
    if (!r.pointsToPart() || (r.type != opc::reltype::kNotesMaster && r.type != opc::reltype::kHandoutMaster)) continue;
    if (const std::string fault = graph_.notesMasterFault(r); !fault.empty()) {
      graph_.warn((r.type == opc::reltype::kNotesMaster ? "notes left out: " : "handout master left out: ") + fault);
      continue;
    }
    keepPart(r, r.resolved);
  }
}

void PresentationPartRewrite::relateSlides() {
  std::vector<std::uint32_t> sourceIds;
  for (const auto& s : slides_) sourceIds.push_back(s->sourceId);
  const std::vector<std::uint32_t> ids = pieceSlideIds(sourceIds);
  for (std::size_t i = 0; i < slides_.size(); ++i) {
    edit_.slideList.emplace_back(ids[i], freshRelId());
    rels_.push_back(PieceRelationship{edit_.slideList.back().second, std::string(opc::reltype::kSlide),
                                      graph_.slideName(i), false});
    edit_.newSlideId.emplace(slides_[i]->sourceId, ids[i]);
  }
}

// Keep the presentation's theme link only when that theme is written
// anyway; otherwise point it at the first kept master's theme.
std::string PresentationPartRewrite::themeTarget(const opc::Relationship& r) const {
  const opc::PartInfo* t = pkg_.find(r.resolved);
  std::optional<std::size_t> written = t ? graph_.sharedPart(t->name) : std::nullopt;
  std::string target;
  if (written) target = graph_.parts()[*written].name;
  if (target.empty()) {
    for (const auto& mr : graph_.parts()[keptMasters_.front().part].rels) {
      if (mr.type == opc::reltype::kTheme) target = mr.target;
    }
  }
  return target;
}

// External links, the slides' own relationships (mapped to the piece's),
// the theme, properties and whatever else the presentation part names.
void PresentationPartRewrite::relateOtherParts() {
  // The source's relationships to the piece's slides stand for the piece's.
  const std::vector<std::vector<std::string>>& slideRelIds = deck_.mainRelationships().slideRelIds;
  for (std::size_t i = 0; i < slides_.size(); ++i) {
    auto listed = deck_.slideIndexByPart.find(slides_[i]->part);
    if (listed == deck_.slideIndexByPart.end()) continue;
    for (const std::string& id : slideRelIds[listed->second]) {
      if (edit_.pieceSlideRelIds.insert(id).second) edit_.newRelId[id] = edit_.slideList[i].second;
    }
  }
  for (const opc::Relationship* rel : sourceRels_) {
    const opc::Relationship& r = *rel;
    if (!r.pointsToPart()) {
      keep(r, r.target, r.external, r.fragmentOnly);
      continue;
    }
    if (r.type == opc::reltype::kSlideMaster || r.type == opc::reltype::kNotesMaster ||
        r.type == opc::reltype::kHandoutMaster) {
      continue;
    }
    if (r.type == opc::reltype::kVbaProject && !format_.macroEnabled) continue;
    if (r.type == opc::reltype::kTheme) {
      std::string target = themeTarget(r);
      if (!target.empty()) keep(r, target);
      continue;
    }
    const opc::PartInfo* target = graph_.usableTarget(r);
    if (!target) {
      graph_.dropMissingTarget(mainIndex_, r);
      continue;
    }
    // The piece's slides are related above; no other slide comes along.
    if (graph_.isSlidePart(*target)) continue;
    keepPart(r, r.resolved);
  }
}

std::size_t PresentationPartRewrite::slidesBeforePiece() const {
  std::size_t first = deck_.slideIndexByPart.at(slides_.front()->part);
  for (std::size_t i = 1; i < slides_.size(); ++i) {
    if (deck_.slideIndexByPart.at(slides_[i]->part) != first + i) return 0;
  }
  return first;
}

std::size_t PresentationPartRewrite::run() {
  const std::size_t index = graph_.addMainPart(mainSource_);
  mainIndex_ = index;
  graph_.parts()[index].contentType = format_.mainContentType;

  pugi::xml_document pres;
  xml::parse(pres, deck_.presentationTemplate(), mainSource_);

  // Relationship ids in this order: masters, notes and handout masters,
  // slides, then the rest as the source lists them.
  relateUsedMasters();
  relateNotesAndHandoutMasters();
  relateSlides();
  relateOtherParts();
  edit_.slidesBefore = slidesBeforePiece();

  const std::set<std::string> keptCustomShows = editPresentationXml(pres.document_element(), edit_);
  fixMasterAndLayoutIds(pres);

  graph_.parts()[index].rels = std::move(rels_);
  graph_.parts()[index].data = xml::serialize(pres);
  rewriteShowProperties(keptCustomShows);
  graph_.setKeptCustomShows(keptCustomShows);
  return index;
}

// Master and layout ids share one range and must be unique together. A
// source whose ids collide (the office suite tolerates that in a source,
// not in what it is asked to open) gets them renumbered from the bottom of
// the range, masters and their layouts in turn.
void PresentationPartRewrite::fixMasterAndLayoutIds(pugi::xml_document& pres) {
  pugi::xml_node list = xml::child(pres.document_element(), kP, "sldMasterIdLst");
  struct MasterEntry {
    std::size_t part;
    pugi::xml_node entry;
  };
  std::vector<MasterEntry> entries;
  std::set<std::uint64_t> seen;
  bool valid = true;
  for (pugi::xml_node e = list.first_child(); e; e = e.next_sibling()) {
    if (!xml::is(e, kP, "sldMasterId")) continue;
    // The master by its (already renumbered) relationship id.
    const std::string rid = xml::attribute(e, kR, "id").value();
    std::size_t part = SIZE_MAX;
    for (const KeptMaster& m : keptMasters_) {
      if (m.relId == rid) part = m.part;
    }
    if (part == SIZE_MAX) continue;
    std::uint64_t id = e.attribute("id").as_ullong();
    valid = valid && id >= kMinMasterId && id <= kMaxMasterId && seen.insert(id).second;
    for (std::uint64_t lid : deck_.layoutIdsOf(graph_.parts()[part].source)) {
      valid = valid && lid >= kMinMasterId && lid <= kMaxMasterId && seen.insert(lid).second;
    }
    entries.push_back(MasterEntry{part, e});
  }
  if (valid) return;
  // One master parsed at a time: a deck may hold many large masters.
  std::uint64_t next = kMinMasterId;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const std::string& source = graph_.parts()[entries[k].part].source;
    pugi::xml_document doc;
    xml::parse(doc, pkg_.readXml(source), source);
    pugi::xml_attribute a = entries[k].entry.attribute("id");
    if (!a) a = entries[k].entry.append_attribute("id");
    a.set_value(static_cast<unsigned long long>(next++));
    pugi::xml_node layouts = xml::child(doc.document_element(), kP, "sldLayoutIdLst");
    for (pugi::xml_node l = layouts.first_child(); l; l = l.next_sibling()) {
      if (!xml::is(l, kP, "sldLayoutId")) continue;
      pugi::xml_attribute la = l.attribute("id");
      if (!la) la = l.append_attribute("id");
      la.set_value(static_cast<unsigned long long>(next++));
    }
    graph_.parts()[entries[k].part].data = xml::serialize(doc);
    graph_.noteRewritten(*graph_.parts()[entries[k].part].data);
  }
}

void PresentationPartRewrite::rewriteShowProperties(const std::set<std::string>& keptCustomShows) {
  for (PiecePart& part : graph_.parts()) {
    if (part.contentType.find("presentationml.presProps") == std::string::npos) continue;
    if (std::optional<std::string> text =
            showPropertiesForPiece(pkg_.readXml(part.source), part.source, keptCustomShows, slides_.size())) {
      part.data = std::move(text);
    }
  }
}

}  // namespace

std::size_t rewritePresentationPart(PartGraph& graph, const PackageFormat& format) {
  return PresentationPartRewrite(graph, format).run();
}

std::vector<std::uint32_t> pieceSlideIds(const std::vector<std::uint32_t>& sourceIds) {
  std::set<std::uint32_t> taken;
  std::vector<std::uint32_t> ids(sourceIds.size(), 0);
  for (std::size_t i = 0; i < sourceIds.size(); ++i) {
    std::uint32_t id = sourceIds[i];
    if (id >= kMinSlideId && id <= kMaxSlideId && taken.insert(id).second) ids[i] = id;
  }
  std::uint32_t probe = kMinSlideId;
  for (auto& id : ids) {
    if (id) continue;
    while (taken.count(probe)) ++probe;
    id = probe;
    taken.insert(probe);
  }
  return ids;
}

std::set<std::string> editPresentationXml(pugi::xml_node presentation, const PresentationEdit& edit) {
  continueSlideNumbers(presentation, edit.slidesBefore);
  writeSlideList(presentation, edit.slideList);
  std::set<std::string> keptCustomShows = keepCustomShowsOfPiece(presentation, edit.pieceSlideRelIds);
  keepSectionsOfPiece(presentation, edit.newSlideId);
  renumberReferences(presentation, edit.newRelId);
  return keptCustomShows;
}

std::optional<std::string> showPropertiesForPiece(const std::string& presPropsXml, const std::string& partName,
                                                  const std::set<std::string>& keptCustomShows,
                                                  std::size_t slideCount) {
  if (presPropsXml.find("custShow") == std::string::npos && presPropsXml.find("sldRg") == std::string::npos) {
    return std::nullopt;
  }
  pugi::xml_document doc;
  xml::parse(doc, presPropsXml, partName);
  pugi::xml_node showPr = xml::child(doc.document_element(), kP, "showPr");
  bool changed = false;
  for (pugi::xml_node c = showPr.first_child(); c;) {
    pugi::xml_node next = c.next_sibling();
    if ((xml::is(c, kP, "custShow") && !keptCustomShows.count(c.attribute("id").value())) ||
        (xml::is(c, kP, "sldRg") && c.attribute("end").as_ullong() > static_cast<unsigned long long>(slideCount))) {
      showPr.remove_child(c);
      changed = true;
    }
    c = next;
  }
  if (!changed) return std::nullopt;
  return xml::serialize(doc);
}

}  // namespace orvanta::engine
