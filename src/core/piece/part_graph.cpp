#include "part_graph.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "cut_plan.h"
#include "error_trap.h"
#include "presentation_part.h"
#include "slide_links.h"
#include "xml_util.h"

namespace orvanta::engine {

namespace {

// Parts a slide must not share with another slide of the same piece: the
// office suite repairs a file in which two slides point at one chart, one
// embedded workbook or one notes page.
bool ownedKind(const opc::PartInfo& p) {
  const std::string& ct = p.contentType;
  return ct.find("drawingml.chart") != std::string::npos || ct.find("chartstyle") != std::string::npos ||
         ct.find("chartcolorstyle") != std::string::npos || ct.find("drawingml.diagram") != std::string::npos ||
         ct.find("diagramDrawing") != std::string::npos || ct.find("presentationml.notesSlide") != std::string::npos ||
         ct.find("comments+xml") != std::string::npos || ct.find("vmlDrawing") != std::string::npos ||
         opc::equalsFolded(std::string_view(p.name).substr(0, 16), "/ppt/embeddings/");
}

std::string folderOf(const std::string& name) { return name.substr(0, name.rfind('/') + 1); }

// A slide relationship that no hyperlink used (some writers leave them)
// goes, as it did while it pointed at a slide left out, rather than
// becoming a link to a file that nothing clicks.
void dropUnusedCrossLinks(PiecePart& p, const std::set<std::string>& used) {
  if (used.size() == p.crossLinks.size()) return;
  std::erase_if(p.rels, [&](const PieceRelationship& r) { return p.crossLinks.count(r.id) && !used.count(r.id); });
  for (auto it = p.crossLinks.begin(); it != p.crossLinks.end();) {
    if (used.count(it->first)) {
      ++it;
    } else {
      p.droppedRelIds.insert(it->first);
      it = p.crossLinks.erase(it);
    }
  }
}

// Relationships a part cannot do without: a piece without them is no
// presentation at all.
bool indispensable(std::string_view type) {
  return type == opc::reltype::kSlideLayout || type == opc::reltype::kSlideMaster || type == opc::reltype::kTheme ||
         type == opc::reltype::kNotesMaster || type == opc::reltype::kHandoutMaster;
}

}  // namespace

std::string PartGraph::uniqueName(const std::string& wanted) {
  if (!usedNames_.count(wanted)) return wanted;
  std::string folder = folderOf(wanted);
  std::string file = wanted.substr(folder.size());
  size_t dot = file.rfind('.');
  std::string base = dot == std::string::npos ? file : file.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
  while (!base.empty() && std::isdigit(static_cast<unsigned char>(base.back()))) base.pop_back();
  for (int n = 1;; ++n) {
    std::string candidate = folder + base + std::to_string(n) + ext;
    if (!usedNames_.count(candidate)) return candidate;
  }
}

size_t PartGraph::addPart(const std::string& source, const std::string& name, int owner) {
  PiecePart p;
  p.source = source;
  p.name = name;
  p.owner = owner;
  if (!source.empty()) {
    const opc::PartInfo& info = pkg_.require(source);
    p.contentType = info.contentType.empty() ? "application/octet-stream" : info.contentType;
  }
  usedNames_.insert(name);
  parts_.push_back(std::move(p));
  queue_.push_back(parts_.size() - 1);
  return parts_.size() - 1;
}

size_t PartGraph::include(const std::string& source, int owner) {
  const opc::PartInfo* info = pkg_.find(source);
  if (!info || opc::isPackageOwnPart(info->name)) {
    throw Failure(FailureKind::Damaged, "The presentation is damaged: the part " + source + " is missing");
  }
  if (isSlidePart(*info)) {
    // Every way here checks for slides first; one that did not would put
    // another slide's content into the piece.
    throw Failure(FailureKind::Damaged,
                  "The presentation is damaged: the slide " + info->name + " is named as a part of another slide");
  }
  const std::string& key = info->name;
  if (owner >= 0 && ownedKind(*info)) {
    std::string okey = key + "#" + std::to_string(owner);
    if (auto it = owned_.find(okey); it != owned_.end()) return it->second;
    // The first slide keeps the part's own name; every further slide that
    // uses it gets a copy of its own under a free name.
    size_t idx = addPart(info->name, uniqueName(info->name), owner);
    owned_.emplace(std::move(okey), idx);
    return idx;
  }
  if (auto it = shared_.find(key); it != shared_.end()) return it->second;
  size_t idx = addPart(info->name, uniqueName(info->name), -1);
  shared_.emplace(key, idx);
  return idx;
}

size_t PartGraph::addMainPart(const std::string& source) {
  size_t index = addPart(source, source, -1);
  queue_.pop_back();
  shared_.emplace(source, index);
  return index;
}

std::optional<size_t> PartGraph::sharedPart(const std::string& source) const {
  auto it = shared_.find(source);
  if (it == shared_.end()) return std::nullopt;
  return it->second;
}

void PartGraph::followRelationships(size_t index) {
  const std::string source = parts_[index].source;
  const int owner = parts_[index].owner;
  const bool isSlide = index < slides_.size();
  const bool isNotes = isNotesPart(parts_[index].contentType);
  const bool isLayout = parts_[index].contentType.find("presentationml.slideLayout") != std::string::npos;
  const bool isMaster = parts_[index].contentType.find("presentationml.slideMaster") != std::string::npos;
  bool hasMaster = false;
  const std::string backReference = isNotes && owner >= 0 ? notesBackReference(source, owner) : std::string();
  std::vector<PieceRelationship> rels;
  for (const auto& r : pkg_.relationships(source)) {
    PieceRelationship o{r.id, r.type, r.target, r.external, r.fragmentOnly};
    if (r.external || r.fragmentOnly) {
      rels.push_back(std::move(o));
      continue;
    }
    const opc::PartInfo* target = pkg_.findTarget(r);
    // Whatever the relationship's type, a slide is only ever linked to:
    // taking it along would put another slide's text and pictures into
    // this piece.
    if (r.type == opc::reltype::kSlide || (target && isSlidePart(*target))) {
      if (indispensable(r.type)) {
        throw Failure(FailureKind::Damaged, "The presentation is damaged: " + source + " names the slide " +
                                                target->name + " where it needs a part of another kind");
      }
      if (isNotes && owner >= 0 && r.id == backReference) {
        o.target = slideNames_[static_cast<size_t>(owner)];  // a notes page belongs to its own slide
      } else if (!relateSlideLink(index, r, o)) {
        parts_[index].droppedRelIds.insert(r.id);
        continue;
      }
      rels.push_back(std::move(o));
      continue;
    }
    // A notes page holds its slide's text: only that slide takes it.
    if (target && isNotesPart(target->contentType) && !(isSlide && r.type == opc::reltype::kNotesSlide)) {
      parts_[index].droppedRelIds.insert(r.id);
      continue;
    }
    if (r.type == opc::reltype::kSlideMaster) hasMaster = true;
    // A master lists all its layouts; one that no slide of the piece uses
    // and that cannot stand in a piece costs only itself.
    const bool unusedLayout =
        isMaster && r.type == opc::reltype::kSlideLayout && !usedLayouts().count(target ? target->name : r.resolved);
    if (!target || !pkg_.intact(*target)) {
      dropMissingTarget(index, r, unusedLayout);
      continue;
    }
    if (isSlide && r.type == opc::reltype::kNotesSlide) {
      if (std::string fault = notesFault(*target); !fault.empty()) {
        parts_[index].droppedRelIds.insert(r.id);
        warn("notes left out: " + fault);
        continue;
      }
    }
    if (unusedLayout) {
      if (std::string fault = masterFault(target->name); !fault.empty()) {
        parts_[index].droppedRelIds.insert(r.id);
        warn("slide layout " + target->name + " left out: " + fault);
        continue;
      }
    }
    bool ownerPasses = isSlide || (owner >= 0 && ownedKind(pkg_.require(source)));
    size_t t = include(target->name, ownerPasses ? owner : -1);
    o.target = parts_[t].name;
    rels.push_back(std::move(o));
  }
  if (isLayout && !hasMaster) {
    throw Failure(FailureKind::Damaged, "The presentation is damaged: the slide layout " + source +
                                            " has no relationship to its slide master");
  }
  parts_[index].rels = std::move(rels);
}

std::string PartGraph::notesBackReference(const std::string& notesPart, int owner) const {
  // The one that names the owner's own slide; a notes page that a slide
  // borrowed from another names that other slide first. Every further slide
  // relationship is a link in the notes' text.
  const std::string& ownerSlide = slides_[static_cast<size_t>(owner)]->part;
  std::string first;
  for (const auto& r : pkg_.relationships(notesPart)) {
    if (r.type != opc::reltype::kSlide || !r.pointsToPart()) continue;
    const opc::PartInfo* target = pkg_.find(r.resolved);
    if (target && opc::equalsFolded(target->name, ownerSlide)) return r.id;
    if (first.empty()) first = r.id;
  }
  return first;
}

bool PartGraph::relateSlideLink(size_t index, const opc::Relationship& r, PieceRelationship& out) {
  const opc::PartInfo* target = pkg_.find(r.resolved);
  if (!target) return false;
  const std::string& key = target->name;
  if (auto it = sourceSlideToPiece_.find(key); it != sourceSlideToPiece_.end()) {
    out.target = slideNames_[it->second];
    return true;
  }
  // Only a link opens another piece; any other reference to a slide this
  // piece lacks goes with what uses it.
  if (!siblings_ || (r.type != opc::reltype::kSlide && r.type != kHyperlinkRelType)) return false;
  auto position = deck_.slideIndexByPart.find(key);
  const SiblingPieces::Home* home =
      position == deck_.slideIndexByPart.end() ? nullptr : siblings_->homeOf(position->second);
  if (!home) return false;
  out.type = std::string(kHyperlinkRelType);
  out.target = siblingFileTarget(siblings_->fileOf(*home));
  out.external = true;
  parts_[index].crossLinks[r.id] = home->slide;
  return true;
}

void PartGraph::followPending() {
  while (!queue_.empty()) {
    size_t idx = queue_.front();
    queue_.pop_front();
    followRelationships(idx);
  }
}

void PartGraph::addSlides() {
  // Slides first, named slide1.xml ... in slide order as the office suite
  // names them: LibreOffice resolves slide-jump links by that number.
  for (size_t i = 0; i < slides_.size(); ++i) {
    slideNames_.push_back("/ppt/slides/slide" + std::to_string(i + 1) + ".xml");
    usedNames_.insert(slideNames_.back());
    sourceSlideToPiece_.emplace(slides_[i]->part, i);
  }
  for (size_t i = 0; i < slides_.size(); ++i) {
    PiecePart p;
    p.source = slides_[i]->part;
    p.name = slideNames_[i];
    p.owner = static_cast<int>(i);
    p.contentType = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";
    parts_.push_back(std::move(p));
  }
  for (size_t i = 0; i < slides_.size(); ++i) followRelationships(i);
  // Pictures that a slide gained here (a background picture from a file).
  for (size_t i = 0; i < slides_.size(); ++i) {
    for (const ExtraPart& e : slides_[i]->extras) {
      PiecePart p;
      p.name = uniqueName("/ppt/media/image1." + e.extension);
      p.contentType = e.contentType;
      p.data = e.bytes;
      usedNames_.insert(p.name);
      parts_.push_back(std::move(p));
      parts_[i].rels.push_back(PieceRelationship{e.relId, e.relType, parts_.back().name, false});
    }
  }
  followPending();
}

ZoomTargets PartGraph::zoomTargets() const {
  ZoomTargets targets;
  std::vector<std::uint32_t> sourceIds;
  for (const auto& s : slides_) sourceIds.push_back(s->sourceId);
  const std::vector<std::uint32_t> ids = pieceSlideIds(sourceIds);
  for (size_t i = 0; i < ids.size(); ++i) targets.slideIds.emplace(sourceIds[i], ids[i]);
  for (const Deck::SectionSlides& section : deck_.sectionSlides()) {
    for (const std::uint32_t id : section.slideIds) {
      if (targets.slideIds.count(id)) {
        targets.sections.insert(section.id);
        break;
      }
    }
  }
  return targets;
}

void PartGraph::finishContents() {
  std::optional<ZoomTargets> zooms;
  for (size_t i = 0; i < slides_.size(); ++i) {
    SlideData& s = *slides_[i];
    PiecePart& p = parts_[i];
    std::unordered_set<std::string> defined;
    for (const auto& r : p.rels) defined.insert(r.id);
    bool changed = !s.pristine();
    // Zooms are rare: only a slide whose text holds one is walked for them.
    if (s.mayHoldZoom()) {
      if (!zooms) zooms = zoomTargets();
      changed = keepZoomsOfPiece(s.edit().document_element(), *zooms) || changed;
      if (!changed) s.discardEdit();
    }
    LinkRewrite rewrite{[&](const std::string& id) { return !defined.count(id); },
                        &p.crossLinks,
                        keptCustomShows_ ? &*keptCustomShows_ : nullptr,
                        {}};
    // A slide the piece takes as it is stays its source part, unless a link
    // of it has to change: what its links use was found when it was
    // checked, and only a slide that needs a change is parsed.
    const SlideFacts* facts = s.facts();
    if (!facts || !facts->links.known || linksNeedRewrite(facts->links, rewrite)) {
      changed = rewriteLinks(s.edit().document_element(), rewrite) || changed;
    }
    dropUnusedCrossLinks(p, rewrite.usedCrossLinks);
    if (changed) {
      p.data = s.currentXml();
      noteRewritten(*p.data);
    }
  }
  for (size_t i = slides_.size(); i < parts_.size(); ++i) {
    PiecePart& p = parts_[i];
    if (p.droppedRelIds.empty() && p.crossLinks.empty()) continue;
    // A part rewritten already (a master whose ids were renumbered) is
    // edited further, not read again from the source.
    pugi::xml_document doc;
    xml::parse(doc, p.data ? *p.data : pkg_.readXml(p.source), p.source);
    LinkRewrite rewrite{
        [&](const std::string& id) { return p.droppedRelIds.count(id) > 0; }, &p.crossLinks, nullptr, {}};
    rewriteLinks(doc, rewrite);
    dropUnusedCrossLinks(p, rewrite.usedCrossLinks);
    p.data = xml::serialize(doc);
    noteRewritten(*p.data);
  }
}

void PartGraph::noteRewritten(const std::string& data) {
  constexpr std::uint64_t kMaxRewritten = 256ull << 20;
  rewrittenBytes_ += data.size();
  if (rewrittenBytes_ > kMaxRewritten) {
    throw Failure(FailureKind::Damaged, "The presentation is damaged: this piece's slides would take more than " +
                                            std::to_string(kMaxRewritten >> 20) +
                                            " MB of XML, far more than a real presentation");
  }
}

void PartGraph::dropMissingTarget(size_t index, const opc::Relationship& r, bool unneeded) {
  const std::string& source = parts_[index].source;
  const std::string fault = pkg_.targetFault(r);
  if (indispensable(r.type) && !unneeded) {
    throw Failure(FailureKind::Damaged, "The presentation is damaged: " + source + " points to the " + fault);
  }
  parts_[index].droppedRelIds.insert(r.id);
  warnMissing(parts_[index].owner, source, fault, "");
}

void PartGraph::warnMissing(int owner, const std::string& from, const std::string& part, const char* what) {
  if (owner >= 0) {
    const std::string& slide = slides_[static_cast<size_t>(owner)]->part;
    warn("slide " + std::to_string(deck_.slideIndexByPart.at(slide) + 1) + ": " + what + part);
  } else {
    warn(what + part + " (named by " + (from.empty() ? std::string("the package") : from) + ")");
  }
}

void PartGraph::warn(std::string text) {
  if (std::find(missing_.begin(), missing_.end(), text) == missing_.end()) missing_.push_back(std::move(text));
}

const opc::PartInfo* PartGraph::usableTarget(const opc::Relationship& r) const {
  const opc::PartInfo* target = pkg_.findTarget(r);
  return target && pkg_.intact(*target) ? target : nullptr;
}

bool PartGraph::isSlidePart(const opc::PartInfo& part) const {
  return deck_.slideIndexByPart.count(part.name) ||
         part.contentType.find("presentationml.slide+xml") != std::string::npos;
}

bool PartGraph::isNotesPart(const std::string& contentType) {
  return contentType.find("presentationml.notesSlide") != std::string::npos;
}

const opc::FoldedSet& PartGraph::usedLayouts() {
  if (!usedLayouts_) {
    usedLayouts_.emplace();
    for (const auto& slide : slides_) {
      for (const auto& r : pkg_.relationships(slide->part)) {
        if (r.type == opc::reltype::kSlideLayout && r.pointsToPart()) usedLayouts_->insert(r.resolved);
      }
    }
  }
  return *usedLayouts_;
}

std::string PartGraph::firstTargetFault(const std::string& part, std::string_view type, const char* kind) const {
  for (const auto& r : pkg_.relationships(part)) {
    if (r.type != type || !r.pointsToPart()) continue;
    if (usableTarget(r)) return {};
    return pkg_.targetFault(r);
  }
  return "it names no " + std::string(kind);
}

std::string PartGraph::masterFault(const std::string& layout) const {
  return firstTargetFault(layout, opc::reltype::kSlideMaster, "slide master");
}

std::string PartGraph::notesMasterFault(const opc::Relationship& toMaster) const {
  const opc::PartInfo* master = usableTarget(toMaster);
  if (!master) return pkg_.targetFault(toMaster);
  std::string fault = firstTargetFault(master->name, opc::reltype::kTheme, "theme");
  return fault.rfind("it ", 0) == 0 ? "the notes master " + master->name + fault.substr(2) : fault;
}

std::string PartGraph::notesFault(const opc::PartInfo& notes) {
  // Notes pages need the notes master the presentation names (when it
  // names one) and their own, each with its theme.
  if (!deckNotesFault_) {
    deckNotesFault_.emplace();
    for (const opc::Relationship* r : deck_.mainRelationships().others) {
      if (r->type != opc::reltype::kNotesMaster || !r->pointsToPart()) continue;
      *deckNotesFault_ = notesMasterFault(*r);
      break;
    }
  }
  if (!deckNotesFault_->empty()) return *deckNotesFault_;
  for (const auto& r : pkg_.relationships(notes.name)) {
    if (r.type == opc::reltype::kNotesMaster && r.pointsToPart()) return notesMasterFault(r);
  }
  return notes.name + " names no notes master";
}

namespace {

bool relatesAppProperties(const PieceRelationship& r) {
  return !r.external &&
         (r.type == opc::reltype::kExtendedProperties || r.type == opc::reltype::kPackageExtendedProperties ||
          r.type == opc::reltype::kStrictExtendedProperties);
}

}  // namespace

void PartGraph::rewriteAppProperties(const std::vector<PieceRelationship>& packageRels) {
  // A piece that kept the source's properties would claim its slide count
  // and titles, whichever relationship type led to them.
  std::unordered_set<std::string> related;
  for (const PieceRelationship& r : packageRels) {
    if (relatesAppProperties(r)) related.insert(r.target);
  }
  for (const PiecePart& p : parts_) {
    for (const PieceRelationship& r : p.rels) {
      if (relatesAppProperties(r)) related.insert(r.target);
    }
  }
  for (size_t i = slides_.size(); i < parts_.size(); ++i) {
    const PiecePart& p = parts_[i];
    if (p.source.empty()) continue;
    if (p.contentType == opc::contenttype::kExtendedProperties || related.count(p.name)) rewriteAppPropertiesPart(i);
  }
}

void PartGraph::rewriteAppPropertiesPart(size_t index) {
  // Slide titles and the parts list describe the source's slides; rather
  // than a stale list, the piece carries none (the template has none).
  pugi::xml_document doc;
  xml::parse(doc, deck_.appPropertiesTemplate(parts_[index].source), parts_[index].source);
  pugi::xml_node root = doc.document_element();
  int notes = 0, hidden = 0;
  for (size_t i = 0; i < slides_.size(); ++i) {
    // As the piece holds them: notes left out are not counted.
    for (const auto& r : parts_[i].rels) {
      if (r.type == opc::reltype::kNotesSlide) ++notes;
    }
    if (slides_[i]->hidden()) ++hidden;
  }
  auto set = [&](const char* local, int value) {
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
      if (xml::localName(c) == local) c.text().set(value);
    }
  };
  set("Slides", static_cast<int>(slides_.size()));
  set("Notes", notes);
  set("HiddenSlides", hidden);
  parts_[index].data = xml::serialize(doc);
}

}  // namespace orvanta::engine
