/*
 * Rewrites the source deck's presentation part for one piece, so that it names only the piece's
 * slides and the masters those slides reach. run() adds the main part to the PartGraph and
 * rebuilds its relationships with new rId numbers, recording old-to-new ids in a map. It then
 * rewrites the slide list, custom shows, sections and every remaining r: reference through that
 * map, and fixes master and layout ids. Finally it trims any presProps part. Kept masters must
 * receive the first rIds, because fixMasterAndLayoutIds finds them by that numbering.
 */
#include "presentation_part.h"

#include <cstring>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "error_trap.h"
#include "xml_util.h"

namespace orvanta::engine {

namespace {

constexpr std::string_view kP = opc::ns::kPresentationML;
constexpr std::string_view kR = opc::ns::kRelationships;
constexpr std::string_view kP14 = opc::ns::kP14;
// Slide ids from the source are kept only within [kMinSlideId, kMaxSlideId]. Master and layout ids
// share one range, from kMinMasterId up to 0xFFFFFFFF.
constexpr std::uint32_t kMinSlideId = 256;
constexpr std::uint32_t kMaxSlideId = 2147483647u;
constexpr std::uint32_t kMinMasterId = 2147483648u;

// Holds references into the graph's shared state (deck, package, slides, parts) for one rewrite,
// driven through run() by rewritePresentationPart.
class PresentationPartRewrite {
 public:
  PresentationPartRewrite(PartGraph& graph, const PackageFormat& format)
      : graph_(graph),
        deck_(graph.deck()),
        pkg_(graph.package()),
        slides_(graph.slides()),
        format_(format),
        parts_(graph.parts()) {}

  size_t run();

 private:
  void fixMasterAndLayoutIds(pugi::xml_document& pres, const std::vector<std::pair<std::string, size_t>>& masters);
  void rewritePresProps(size_t index, const std::set<std::string>& customShowIds);

  PartGraph& graph_;
  const Deck& deck_;
  const opc::Package& pkg_;
  const std::vector<std::shared_ptr<SlideData>>& slides_;
  const PackageFormat& format_;
  std::vector<PiecePart>& parts_;
  size_t presentationIndex_ = 0;
  // Parallel to slides_: the id each slide of the piece gets in the new slide list.
  std::vector<std::uint32_t> slideIds_;
};

size_t PresentationPartRewrite::run() {
  const std::string& mainSource = deck_.mainPart;
  size_t pi = graph_.addMainPart(mainSource);  // its relationships are handled here, not generically
  presentationIndex_ = pi;
  parts_[pi].contentType = format_.mainContentType;

  pugi::xml_document pres;
  xml::parse(pres, deck_.presentationTemplate(), mainSource);
  pugi::xml_node root = pres.document_element();

  // Which masters the slides use (reached through their layouts).
  std::set<std::string> usedMasters;
  // The graph already holds the masters reached from the piece's layouts; names are case-folded
  // because package part names compare without case.
  for (const auto& part : parts_) {
    if (part.contentType.find("presentationml.slideMaster") != std::string::npos)
      usedMasters.insert(opc::foldCase(part.source));
  }

  std::unordered_map<std::string, std::string> newId;  // old presentation rel id -> new
  std::vector<PieceRelationship> rels;
  int next = 1;
  // One counter for every relationship, so ids are unique within rels: rId1, rId2, and so on.
  auto fresh = [&] { return "rId" + std::to_string(next++); };
  std::vector<std::pair<std::string, size_t>> keptMasters;  // old rel id, part index
  std::string firstMasterTheme;

  const auto& srcRels = pkg_.relationships(mainSource);
  // This loop must run first: kept masters get rId1..rIdk in keptMasters order, and
  // fixMasterAndLayoutIds matches entries by exactly that numbering.
  for (const auto& r : srcRels) {
    if (!r.pointsToPart() || r.type != opc::reltype::kSlideMaster) continue;
    const opc::PartInfo* t = pkg_.find(r.resolved);
    if (!t || !usedMasters.count(opc::foldCase(t->name))) continue;
    size_t idx = graph_.include(t->name, -1);
    std::string id = fresh();
    newId[r.id] = id;
    rels.push_back(PieceRelationship{id, r.type, parts_[idx].name, false});
    keptMasters.emplace_back(r.id, idx);
  }
  if (keptMasters.empty()) throw Failure("The presentation is damaged: its slides use no slide master it lists");
  // Notes and handout masters are kept whether or not the piece's slides use them.
  for (const auto& r : srcRels) {
    if (!r.pointsToPart() || (r.type != opc::reltype::kNotesMaster && r.type != opc::reltype::kHandoutMaster)) continue;
    size_t idx = graph_.include(r.resolved, -1);
    std::string id = fresh();
    newId[r.id] = id;
    rels.push_back(PieceRelationship{id, r.type, parts_[idx].name, false});
  }
  // Slide ids: the source's own where valid and unique, otherwise free ones
  // from the allowed range (never "largest + 1": some writers count down
  // from the top of the range).
  std::set<std::uint32_t> taken;
  // Example: source ids 300, 300, 10 give 300, 0, 0 here, since the duplicate and the out-of-range
  // id are refused; the probe below then fills them with 256 and 257.
  slideIds_.assign(slides_.size(), 0);
  for (size_t i = 0; i < slides_.size(); ++i) {
    std::uint32_t id = slides_[i]->sourceId;
    if (id >= kMinSlideId && id <= kMaxSlideId && taken.insert(id).second) slideIds_[i] = id;
  }
  std::uint32_t probe = kMinSlideId;
  for (auto& id : slideIds_) {
    if (id) continue;
    while (taken.count(probe)) ++probe;
    id = probe;
    taken.insert(probe);
  }
  std::vector<std::string> slideRelIds;
  for (size_t i = 0; i < slides_.size(); ++i) {
    slideRelIds.push_back(fresh());
    rels.push_back(
        PieceRelationship{slideRelIds.back(), std::string(opc::reltype::kSlide), graph_.slideName(i), false});
  }
  std::unordered_map<std::string, size_t> oldSlideRelToPiece;
  // External or fragment-only relationships are copied with a fresh id. Master relationships were
  // already handled above and are skipped.
  for (const auto& r : srcRels) {
    if (!r.pointsToPart() || r.type == opc::reltype::kSlideMaster || r.type == opc::reltype::kNotesMaster ||
        r.type == opc::reltype::kHandoutMaster) {
      if (!r.pointsToPart()) {
        std::string id = fresh();
        newId[r.id] = id;
        rels.push_back(PieceRelationship{id, r.type, r.target, r.external, r.fragmentOnly});
      }
      continue;
    }
    // A source slide relationship maps to the new rel id of the piece slide it became. Slides
    // outside the piece get no newId entry, so references to them are removed later.
    if (r.type == opc::reltype::kSlide) {
      const opc::PartInfo* t = pkg_.find(r.resolved);
      if (t) {
        if (std::optional<size_t> piece = graph_.pieceSlideOf(t->name)) {
          oldSlideRelToPiece[r.id] = *piece;
          newId[r.id] = slideRelIds[*piece];
        }
      }
      continue;
    }
    // The macro project is dropped unless the output format is macro-enabled; its r: reference
    // then falls to the cleanup walk.
    if (r.type == opc::reltype::kVbaProject && !format_.macroEnabled) continue;
    if (r.type == opc::reltype::kTheme) {
      // Keep the presentation's theme link only when that theme is written
      // anyway; otherwise point it at the first kept master's theme.
      const opc::PartInfo* t = pkg_.find(r.resolved);
      std::string target;
      std::optional<size_t> written = t ? graph_.sharedPart(t->name) : std::nullopt;
      if (written) target = parts_[*written].name;
      if (target.empty()) {
        // The last theme relationship of the first kept master wins if several are listed.
        for (const auto& mr : parts_[keptMasters.front().second].rels) {
          if (mr.type == opc::reltype::kTheme) target = mr.target;
        }
      }
      // With no theme to point at, the relationship is left out, and any reference to it is
      // removed later.
      if (target.empty()) continue;
      std::string id = fresh();
      newId[r.id] = id;
      rels.push_back(PieceRelationship{id, r.type, target, false});
      continue;
    }
    if (!pkg_.find(r.resolved)) {
      throw Failure("The presentation is damaged: " + mainSource + " points to the missing part " + r.resolved);
    }
    size_t idx = graph_.include(r.resolved, -1);
    std::string id = fresh();
    newId[r.id] = id;
    rels.push_back(PieceRelationship{id, r.type, parts_[idx].name, false});
    // The app properties part is rewritten once it has its index in the graph.
    if (r.type == opc::reltype::kExtendedProperties) graph_.rewriteAppProperties(idx);
  }

  // Slide numbers shown on the slides stay those of the source: a piece of
  // consecutive slides starts counting where its first slide stood.
  {
    bool consecutive = true;
    // This assumes at least one slide, and that every slide part is in the deck's index; at()
    // throws otherwise.
    size_t first = deck_.slideIndexByPart.at(opc::foldCase(slides_.front()->part));
    for (size_t i = 1; i < slides_.size(); ++i) {
      consecutive = consecutive && deck_.slideIndexByPart.at(opc::foldCase(slides_[i]->part)) == first + i;
    }
    if (consecutive && first > 0) {
      pugi::xml_attribute num = root.attribute("firstSlideNum");
      // Example: no firstSlideNum and a piece starting at source index 4 gives 1 + 4 = 5;
      // firstSlideNum="10" with first = 2 gives 12. Non-consecutive pieces keep the source
      // attribute as it is.
      const long long start = (num ? num.as_llong(1) : 1) + static_cast<long long>(first);
      if (!num) num = root.append_attribute("firstSlideNum");
      num.set_value(start);
    }
  }

  // Slide list.
  if (pugi::xml_node list = xml::child(root, kP, "sldIdLst")) {
    // The element name, with its prefix, is taken from the last existing sldId. Failing that, it
    // is built from whatever prefix the list binds to the PresentationML namespace.
    std::string qname;
    for (pugi::xml_node c = list.first_child(); c; c = c.next_sibling()) {
      if (xml::is(c, kP, "sldId")) qname = c.name();
    }
    while (list.first_child()) list.remove_child(list.first_child());
    if (qname.empty()) qname = xml::qualified(xml::prefixFor(list, kP, "p"), "sldId");
    std::string rq = xml::qualified(xml::prefixFor(list, kR, "r"), "id");
    for (size_t i = 0; i < slides_.size(); ++i) {
      pugi::xml_node s = list.append_child(qname.c_str());
      // Entries follow piece order, with the new id and the new rel id, so this list needs no
      // later renumbering.
      s.append_attribute("id").set_value(slideIds_[i]);
      s.append_attribute(rq.c_str()).set_value(slideRelIds[i].c_str());
    }
  }

  // Custom shows keep the slides of this piece and vanish when empty.
  std::set<std::string> customShowIds;
  if (pugi::xml_node shows = xml::child(root, kP, "custShowLst")) {
    for (pugi::xml_node show = shows.first_child(); show;) {
      pugi::xml_node nextShow = show.next_sibling();
      if (xml::is(show, kP, "custShow")) {
        pugi::xml_node sl = xml::child(show, kP, "sldLst");
        // Entries are matched on their old r:id, since the cleanup walk renumbers them only later;
        // entries naming slides outside the piece are removed.
        for (pugi::xml_node s = sl.first_child(); s;) {
          pugi::xml_node nextS = s.next_sibling();
          pugi::xml_attribute rid = xml::attribute(s, kR, "id");
          if (!rid || !oldSlideRelToPiece.count(rid.value())) sl.remove_child(s);
          s = nextS;
        }
        // Only element children count, so a show left with whitespace or comments is still empty.
        bool empty = true;
        for (pugi::xml_node s = sl.first_child(); s; s = s.next_sibling())
          empty = empty && s.type() != pugi::node_element;
        if (empty) {
          shows.remove_child(show);
        } else {
          // The ids of surviving shows let rewritePresProps keep only settings that name them.
          customShowIds.insert(show.attribute("id").value());
        }
      }
      show = nextShow;
    }
    bool empty = true;
    for (pugi::xml_node s = shows.first_child(); s; s = s.next_sibling())
      empty = empty && s.type() != pugi::node_element;
    if (empty) root.remove_child(shows);
  }

  // Sections keep their names for the slides they still hold.
  std::unordered_map<std::uint32_t, std::uint32_t> sourceIdToNew;
  // Sections list source slide ids. If two slides share a source id, emplace keeps the first
  // mapping.
  for (size_t i = 0; i < slides_.size(); ++i) sourceIdToNew.emplace(slides_[i]->sourceId, slideIds_[i]);
  if (pugi::xml_node extLst = xml::child(root, kP, "extLst")) {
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
                // The attribute is read as 64-bit and cast, so a value above 32 bits wraps before
                // lookup.
                auto it = sourceIdToNew.find(static_cast<std::uint32_t>(s.attribute("id").as_ullong()));
                if (it == sourceIdToNew.end()) {
                  ids.remove_child(s);
                } else {
                  s.attribute("id").set_value(it->second);
                  any = true;
                }
              }
              s = nextS;
            }
            // A section that holds none of the piece's slides is removed; its name goes with it.
            if (!any) sections.remove_child(sec);
          }
          sec = nextSec;
        }
        bool empty = true;
        for (pugi::xml_node s = sections.first_child(); s; s = s.next_sibling())
          empty = empty && s.type() != pugi::node_element;
        // An extension is dropped only when it had a section list and that list became empty;
        // other extensions stay.
        if (empty) extLst.remove_child(ext);
      }
      ext = nextExt;
    }
    bool empty = true;
    for (pugi::xml_node s = extLst.first_child(); s; s = s.next_sibling())
      empty = empty && s.type() != pugi::node_element;
    if (empty) root.remove_child(extLst);
  }

  // Every remaining r: reference is renumbered; one whose relationship was
  // left out (an unused master, a dropped slide, a macro project) goes.
  std::unordered_set<std::string> fresh_ids;
  for (const auto& r : rels) fresh_ids.insert(r.id);
  // Doomed nodes are collected and removed after the walk, so the tree is not changed while it is
  // traversed.
  std::vector<pugi::xml_node> doomed;
  pugi::xml_node sldIdLst = xml::child(root, kP, "sldIdLst");
  xml::walk(root, [&](pugi::xml_node n) {
    // The slide list already carries new rel ids, while newId is keyed by old ones, so it is not
    // looked up.
    if (n == sldIdLst) return false;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      // Only prefixed attributes whose prefix resolves to the relationships namespace are treated
      // as references.
      if (!std::strchr(a.name(), ':') || xml::namespaceOfAttribute(n, a) != kR) continue;
      auto it = newId.find(a.value());
      if (it == newId.end()) {
        // The first unknown reference removes the whole element, including any other attributes it
        // has.
        doomed.push_back(n);
        return false;
      }
      a.set_value(it->second.c_str());
    }
    return true;
  });
  for (pugi::xml_node n : doomed) n.parent().remove_child(n);
  // This runs after the walk, so the master entries carry their new rel ids.
  fixMasterAndLayoutIds(pres, keptMasters);

  parts_[pi].rels = std::move(rels);
  parts_[pi].data = xml::serialize(pres);

  for (size_t i = 0; i < parts_.size(); ++i) {
    if (parts_[i].contentType.find("presentationml.presProps") != std::string::npos) {
      rewritePresProps(i, customShowIds);
    }
  }
  return pi;
}

// First checks whether the kept masters' ids and their layouts' ids are all in range and unique
// together; if so, nothing changes. Otherwise it renumbers each master and its layouts
// consecutively and stores the rewritten master part.
void PresentationPartRewrite::fixMasterAndLayoutIds(pugi::xml_document& pres,
                                                    const std::vector<std::pair<std::string, size_t>>& masters) {
  pugi::xml_node list = xml::child(pres.document_element(), kP, "sldMasterIdLst");
  // Ids as they stand, and the layout lists of the kept masters.
  struct MasterDoc {
    size_t part;
    pugi::xml_node entry;
    std::unique_ptr<pugi::xml_document> doc;
  };
  std::vector<MasterDoc> docs;
  std::set<std::uint64_t> seen;
  bool valid = true;
  for (pugi::xml_node e = list.first_child(); e; e = e.next_sibling()) {
    if (!xml::is(e, kP, "sldMasterId")) continue;
    std::string rid = xml::attribute(e, kR, "id").value();
    size_t part = SIZE_MAX;
    // Find the master by the (already renumbered) relationship id.
    for (size_t k = 0; k < masters.size(); ++k) {
      // Relies on run() having given masters[k] the id rId(k+1).
      if ("rId" + std::to_string(k + 1) == rid) part = masters[k].second;
    }
    // Entries of masters not kept are skipped; the cleanup walk has already removed them.
    if (part == SIZE_MAX) continue;
    std::uint64_t id = e.attribute("id").as_ullong();
    // A single collision anywhere, for instance a layout reusing a master's id, causes full
    // renumbering.
    valid = valid && id >= kMinMasterId && id <= 0xFFFFFFFFull && seen.insert(id).second;
    for (std::uint64_t lid : deck_.layoutIdsOf(parts_[part].source)) {
      valid = valid && lid >= kMinMasterId && lid <= 0xFFFFFFFFull && seen.insert(lid).second;
    }
    docs.push_back(MasterDoc{part, e, nullptr});
  }
  if (valid) return;
  for (auto& m : docs) {
    m.doc = std::make_unique<pugi::xml_document>();
    xml::parse(*m.doc, pkg_.readXml(parts_[m.part].source), parts_[m.part].source);
  }
  if (valid) return;
  // Renumber masters and layouts together from the bottom of their range.
  std::uint64_t next = kMinMasterId;
  for (auto& m : docs) {
    pugi::xml_attribute a = m.entry.attribute("id");
    if (!a) a = m.entry.append_attribute("id");
    a.set_value(static_cast<unsigned long long>(next++));
    pugi::xml_node layouts = xml::child(m.doc->document_element(), kP, "sldLayoutIdLst");
    for (pugi::xml_node l = layouts.first_child(); l; l = l.next_sibling()) {
      if (!xml::is(l, kP, "sldLayoutId")) continue;
      pugi::xml_attribute la = l.attribute("id");
      if (!la) la = l.append_attribute("id");
      la.set_value(static_cast<unsigned long long>(next++));
    }
    // The master part's data is replaced with the reparsed source plus new layout ids.
    parts_[m.part].data = xml::serialize(*m.doc);
  }
}

void PresentationPartRewrite::rewritePresProps(size_t index, const std::set<std::string>& customShowIds) {
  std::string raw = pkg_.readXml(parts_[index].source);
  // A plain text search skips parsing when neither a custom show nor a slide range is mentioned.
  if (raw.find("custShow") == std::string::npos && raw.find("sldRg") == std::string::npos) return;
  pugi::xml_document doc;
  xml::parse(doc, raw, parts_[index].source);
  pugi::xml_node showPr = xml::child(doc.document_element(), kP, "showPr");
  bool changed = false;
  for (pugi::xml_node c = showPr.first_child(); c;) {
    pugi::xml_node next = c.next_sibling();
    // A custom show setting survives only if run() kept a show with that id.
    if (xml::is(c, kP, "custShow") && !customShowIds.count(c.attribute("id").value())) {
      showPr.remove_child(c);
      changed = true;
    } else if (xml::is(c, kP, "sldRg") &&
               c.attribute("end").as_ullong() > static_cast<unsigned long long>(slides_.size())) {
      showPr.remove_child(c);
      changed = true;
    }
    c = next;
  }
  // The part's data is replaced only on change, so otherwise it keeps whatever it already holds.
  if (changed) parts_[index].data = xml::serialize(doc);
}

}  // namespace

// Builds one rewrite over the graph and returns the index of the presentation part it added.
size_t rewritePresentationPart(PartGraph& graph, const PackageFormat& format) {
  return PresentationPartRewrite(graph, format).run();
}

}  // namespace orvanta::engine
