// Writing a presentation made of some slides of one source package.
//
// The package is treated as a graph: starting from the chosen slides and the
// presentation part, only parts reachable through relationships are written,
// [Content_Types].xml is built from the parts actually written, and parts
// taken over unchanged are copied as their compressed bytes.

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "deck.h"
#include "error_trap.h"
#include "xml_util.h"

namespace orvanta::engine {

namespace {

constexpr std::string_view kP = opc::ns::kPresentationML;
constexpr std::string_view kR = opc::ns::kRelationships;
constexpr std::string_view kP14 = opc::ns::kP14;
constexpr const char* kRelsContentType = "application/vnd.openxmlformats-package.relationships+xml";
constexpr std::uint32_t kMinSlideId = 256;
constexpr std::uint32_t kMaxSlideId = 2147483647u;
constexpr std::uint32_t kMinMasterId = 2147483648u;

struct OutRel {
  std::string id, type, target;  // target: output part name, or the raw external target
  bool external = false;
  bool verbatim = false;  // written as it stands (a fragment within the part)
};

struct OutPart {
  std::string source;  // source part name ("" for parts made here)
  std::string name;    // output part name
  std::string contentType;
  int owner = -1;                   // slide index owning it (for parts each slide needs its own of)
  std::optional<std::string> data;  // rewritten bytes; else copied compressed from the source
  std::vector<OutRel> rels;
  std::set<std::string> droppedRelIds;
};

// Parts a slide must not share with another slide of the same piece: the
// office suite repairs a file in which two slides point at one chart, one
// embedded workbook or one notes page.
bool ownedKind(const opc::PartInfo& p) {
  const std::string& ct = p.contentType;
  return ct.find("drawingml.chart") != std::string::npos || ct.find("chartstyle") != std::string::npos ||
         ct.find("chartcolorstyle") != std::string::npos || ct.find("drawingml.diagram") != std::string::npos ||
         ct.find("diagramDrawing") != std::string::npos || ct.find("presentationml.notesSlide") != std::string::npos ||
         ct.find("comments+xml") != std::string::npos || ct.find("vmlDrawing") != std::string::npos ||
         opc::foldCase(p.name).rfind("/ppt/embeddings/", 0) == 0;
}

std::string folderOf(const std::string& name) { return name.substr(0, name.rfind('/') + 1); }

std::string toXmlText(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Relationship targets are URIs: characters a part name may not hold as
// they are (a space, non-ASCII letters) are percent-encoded.
std::string encodeTarget(const std::string& target) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : target) {
    if (std::isalnum(c) || std::strchr("-._~!$&'()*+,;=:@/", c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string relsXml(const std::vector<OutRel>& rels, const std::string& fromPart) {
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& r : rels) {
    x += "<Relationship Id=\"" + toXmlText(r.id) + "\" Type=\"" + toXmlText(r.type) + "\" Target=\"";
    x += toXmlText(r.external || r.verbatim ? r.target : encodeTarget(opc::relativeTarget(fromPart, r.target)));
    x += r.external ? "\" TargetMode=\"External\"/>" : "\"/>";
  }
  return x + "</Relationships>";
}

// Removes every element that refers, through an r: attribute, to one of
// `ids`. Such a reference (a hyperlink to a slide left out of the piece, an
// outline entry) cannot stay, but the shape that carries it does.
bool removeReferences(pugi::xml_node root, const std::function<bool(const std::string&)>& dangling) {
  std::vector<pugi::xml_node> doomed;
  xml::walkInScope(root, [&](pugi::xml_node n, const xml::NamespaceScope& scope) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      if (a.value()[0] && std::strchr(a.name(), ':') && scope.namespaceOfAttribute(a) == kR && dangling(a.value())) {
        doomed.push_back(n);
        return false;
      }
    }
    return true;
  });
  for (pugi::xml_node n : doomed) n.parent().remove_child(n);
  return !doomed.empty();
}

// Relationships a part cannot do without: a piece without them is no
// presentation at all.
bool indispensable(std::string_view type) {
  return type == opc::reltype::kSlideLayout || type == opc::reltype::kSlideMaster || type == opc::reltype::kTheme ||
         type == opc::reltype::kNotesMaster || type == opc::reltype::kHandoutMaster;
}

class Writer {
 public:
  Writer(const Deck& deck, const std::vector<std::shared_ptr<SlideData>>& slides, const PackageFormat& format)
      : deck_(deck), pkg_(*deck.pkg), slides_(slides), format_(format) {}

  // One line per part the piece leaves out because the source lacks it.
  std::vector<std::string> missing;

  void build();
  void write(const std::string& fileName);

 private:
  size_t addPart(const std::string& source, const std::string& name, int owner);
  std::string uniqueName(const std::string& wanted);
  size_t include(const std::string& source, int owner);
  void followRelationships(size_t index);
  void buildPresentation();
  void buildPackageRels();
  void fixMasterAndLayoutIds(pugi::xml_document& pres, const std::vector<std::pair<std::string, size_t>>& masters);
  void rewriteAppProperties(size_t index);
  void rewritePresProps(size_t index, const std::set<std::string>& customShowIds);
  std::string contentTypesXml() const;
  // The source's own relationships part when a part keeps its name and
  // every relationship as it was; nullptr when they have to be written anew.
  const opc::PartInfo* unchangedRelationships(const OutPart& p) const;
  // A relationship of parts_[index] whose target the source lacks: the
  // piece fails when it cannot do without it; otherwise the relationship
  // and whatever uses it are left out, and a warning says so.
  void dropMissingTarget(size_t index, const opc::Relationship& r);
  void warnMissing(int owner, const std::string& from, const std::string& part);
  // Rewritten parts stay in memory until the piece is written; their sum is
  // bounded like everything else a hostile file could make grow.
  void noteRewritten(const std::string& data);

  const Deck& deck_;
  const opc::Package& pkg_;
  const std::vector<std::shared_ptr<SlideData>>& slides_;
  const PackageFormat& format_;

  std::vector<OutPart> parts_;
  std::unordered_set<std::string> usedNames_;                   // folded
  std::unordered_map<std::string, size_t> shared_;              // folded source -> part
  std::unordered_map<std::string, size_t> owned_;               // folded source + "#" + owner -> part
  std::unordered_map<std::string, size_t> sourceSlideToPiece_;  // folded source slide -> slide index
  std::vector<std::string> slideNames_;
  std::deque<size_t> queue_;
  std::vector<OutRel> packageRels_;
  size_t presentationIndex_ = 0;
  std::vector<std::uint32_t> slideIds_;
  std::uint64_t rewrittenBytes_ = 0;
};

std::string Writer::uniqueName(const std::string& wanted) {
  if (!usedNames_.count(opc::foldCase(wanted))) return wanted;
  std::string folder = folderOf(wanted);
  std::string file = wanted.substr(folder.size());
  size_t dot = file.rfind('.');
  std::string base = dot == std::string::npos ? file : file.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
  while (!base.empty() && std::isdigit(static_cast<unsigned char>(base.back()))) base.pop_back();
  for (int n = 1;; ++n) {
    std::string candidate = folder + base + std::to_string(n) + ext;
    if (!usedNames_.count(opc::foldCase(candidate))) return candidate;
  }
}

size_t Writer::addPart(const std::string& source, const std::string& name, int owner) {
  OutPart p;
  p.source = source;
  p.name = name;
  p.owner = owner;
  if (!source.empty()) {
    const opc::PartInfo& info = pkg_.require(source);
    p.contentType = info.contentType.empty() ? "application/octet-stream" : info.contentType;
  }
  usedNames_.insert(opc::foldCase(name));
  parts_.push_back(std::move(p));
  queue_.push_back(parts_.size() - 1);
  return parts_.size() - 1;
}

size_t Writer::include(const std::string& source, int owner) {
  const opc::PartInfo* info = pkg_.find(source);
  if (!info || opc::isPackageOwnPart(info->name)) {
    throw Failure("The presentation is damaged: the part " + source + " is missing");
  }
  std::string key = opc::foldCase(info->name);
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
  shared_.emplace(std::move(key), idx);
  return idx;
}

void Writer::followRelationships(size_t index) {
  const std::string source = parts_[index].source;
  const int owner = parts_[index].owner;
  const bool isSlide = index < slides_.size();
  const bool isNotes = parts_[index].contentType.find("presentationml.notesSlide") != std::string::npos;
  const bool isLayout = parts_[index].contentType.find("presentationml.slideLayout") != std::string::npos;
  bool hasMaster = false;
  std::vector<OutRel> rels;
  for (const auto& r : pkg_.relationships(source)) {
    OutRel o{r.id, r.type, r.target, r.external, r.fragmentOnly};
    if (r.external || r.fragmentOnly) {
      rels.push_back(std::move(o));
      continue;
    }
    if (r.type == opc::reltype::kSlide) {
      const opc::PartInfo* target = pkg_.find(r.resolved);
      auto it = target ? sourceSlideToPiece_.find(opc::foldCase(target->name)) : sourceSlideToPiece_.end();
      if (isNotes && owner >= 0) {
        o.target = slideNames_[static_cast<size_t>(owner)];  // a notes page belongs to its own slide
      } else if (it != sourceSlideToPiece_.end()) {
        o.target = slideNames_[it->second];
      } else {
        parts_[index].droppedRelIds.insert(r.id);
        continue;
      }
      rels.push_back(std::move(o));
      continue;
    }
    if (r.type == opc::reltype::kSlideMaster) hasMaster = true;
    const opc::PartInfo* target = pkg_.findTarget(r);
    if (!target) {
      dropMissingTarget(index, r);
      continue;
    }
    bool ownerPasses = isSlide || (owner >= 0 && ownedKind(pkg_.require(source)));
    size_t t = include(target->name, ownerPasses ? owner : -1);
    o.target = parts_[t].name;
    rels.push_back(std::move(o));
  }
  if (isLayout && !hasMaster) {
    throw Failure("The presentation is damaged: the slide layout " + source +
                  " has no relationship to its slide master");
  }
  parts_[index].rels = std::move(rels);
}

void Writer::build() {
  // Slides first, named slide1.xml ... in slide order as the office suite
  // names them: LibreOffice resolves slide-jump links by that number.
  for (size_t i = 0; i < slides_.size(); ++i) {
    slideNames_.push_back("/ppt/slides/slide" + std::to_string(i + 1) + ".xml");
    usedNames_.insert(opc::foldCase(slideNames_.back()));
    sourceSlideToPiece_.emplace(opc::foldCase(slides_[i]->part), i);
  }
  for (size_t i = 0; i < slides_.size(); ++i) {
    OutPart p;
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
      OutPart p;
      p.name = uniqueName("/ppt/media/image1." + e.extension);
      p.contentType = e.contentType;
      p.data = e.bytes;
      usedNames_.insert(opc::foldCase(p.name));
      parts_.push_back(std::move(p));
      parts_[i].rels.push_back(OutRel{e.relId, e.relType, parts_.back().name, false});
    }
  }
  while (!queue_.empty()) {
    size_t idx = queue_.front();
    queue_.pop_front();
    followRelationships(idx);
  }
  buildPresentation();
  while (!queue_.empty()) {
    size_t idx = queue_.front();
    queue_.pop_front();
    followRelationships(idx);
  }
  buildPackageRels();
  while (!queue_.empty()) {
    size_t idx = queue_.front();
    queue_.pop_front();
    followRelationships(idx);
  }

  // Slide contents: keep the bytes unless something changed or a reference
  // has to go.
  for (size_t i = 0; i < slides_.size(); ++i) {
    SlideData& s = *slides_[i];
    OutPart& p = parts_[i];
    std::unordered_set<std::string> defined;
    for (const auto& r : p.rels) defined.insert(r.id);
    bool changed = s.changed() || !s.pristine;
    pugi::xml_document& doc = s.dom();
    changed = removeReferences(doc, [&](const std::string& id) { return !defined.count(id); }) || changed;
    if (changed) {
      s.markChanged();
      p.data = s.currentXml();
      noteRewritten(*p.data);
    }
  }
  // Every other XML part that lost a relationship drops what used it.
  for (size_t i = slides_.size(); i < parts_.size(); ++i) {
    OutPart& p = parts_[i];
    if (p.droppedRelIds.empty() || p.data) continue;
    pugi::xml_document doc;
    xml::parse(doc, pkg_.readXml(p.source), p.source);
    removeReferences(doc, [&](const std::string& id) { return p.droppedRelIds.count(id) > 0; });
    p.data = xml::serialize(doc);
    noteRewritten(*p.data);
  }
}

void Writer::buildPresentation() {
  const std::string& mainSource = deck_.mainPart;
  size_t pi = addPart(mainSource, mainSource, -1);
  queue_.pop_back();  // its relationships are handled here, not generically
  presentationIndex_ = pi;
  parts_[pi].contentType = format_.mainContentType;
  shared_.emplace(opc::foldCase(mainSource), pi);

  pugi::xml_document pres;
  xml::parse(pres, deck_.presentationTemplate(), mainSource);
  pugi::xml_node root = pres.document_element();

  // Which masters the slides use (reached through their layouts).
  std::set<std::string> usedMasters;
  for (const auto& part : parts_) {
    if (part.contentType.find("presentationml.slideMaster") != std::string::npos)
      usedMasters.insert(opc::foldCase(part.source));
  }

  std::unordered_map<std::string, std::string> newId;  // old presentation rel id -> new
  std::vector<OutRel> rels;
  int next = 1;
  auto fresh = [&] { return "rId" + std::to_string(next++); };
  std::vector<std::pair<std::string, size_t>> keptMasters;  // old rel id, part index
  std::string firstMasterTheme;

  const auto& srcRels = pkg_.relationships(mainSource);
  for (const auto& r : srcRels) {
    if (!r.pointsToPart() || r.type != opc::reltype::kSlideMaster) continue;
    const opc::PartInfo* t = pkg_.find(r.resolved);
    if (!t || !usedMasters.count(opc::foldCase(t->name))) continue;
    size_t idx = include(t->name, -1);
    std::string id = fresh();
    newId[r.id] = id;
    rels.push_back(OutRel{id, r.type, parts_[idx].name, false});
    keptMasters.emplace_back(r.id, idx);
  }
  if (keptMasters.empty()) throw Failure("The presentation is damaged: its slides use no slide master it lists");
  for (const auto& r : srcRels) {
    if (!r.pointsToPart() || (r.type != opc::reltype::kNotesMaster && r.type != opc::reltype::kHandoutMaster)) continue;
    size_t idx = include(r.resolved, -1);
    std::string id = fresh();
    newId[r.id] = id;
    rels.push_back(OutRel{id, r.type, parts_[idx].name, false});
  }
  // Slide ids: the source's own where valid and unique, otherwise free ones
  // from the allowed range (never "largest + 1": some writers count down
  // from the top of the range).
  std::set<std::uint32_t> taken;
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
    rels.push_back(OutRel{slideRelIds.back(), std::string(opc::reltype::kSlide), slideNames_[i], false});
  }
  std::unordered_map<std::string, size_t> oldSlideRelToPiece;
  for (const auto& r : srcRels) {
    if (!r.pointsToPart() || r.type == opc::reltype::kSlideMaster || r.type == opc::reltype::kNotesMaster ||
        r.type == opc::reltype::kHandoutMaster) {
      if (!r.pointsToPart()) {
        std::string id = fresh();
        newId[r.id] = id;
        rels.push_back(OutRel{id, r.type, r.target, r.external, r.fragmentOnly});
      }
      continue;
    }
    if (r.type == opc::reltype::kSlide) {
      const opc::PartInfo* t = pkg_.find(r.resolved);
      if (t) {
        if (auto it = sourceSlideToPiece_.find(opc::foldCase(t->name)); it != sourceSlideToPiece_.end()) {
          oldSlideRelToPiece[r.id] = it->second;
          newId[r.id] = slideRelIds[it->second];
        }
      }
      continue;
    }
    if (r.type == opc::reltype::kVbaProject && !format_.macroEnabled) continue;
    if (r.type == opc::reltype::kTheme) {
      // Keep the presentation's theme link only when that theme is written
      // anyway; otherwise point it at the first kept master's theme.
      const opc::PartInfo* t = pkg_.find(r.resolved);
      std::string target;
      if (t && shared_.count(opc::foldCase(t->name))) target = parts_[shared_[opc::foldCase(t->name)]].name;
      if (target.empty()) {
        for (const auto& mr : parts_[keptMasters.front().second].rels) {
          if (mr.type == opc::reltype::kTheme) target = mr.target;
        }
      }
      if (target.empty()) continue;
      std::string id = fresh();
      newId[r.id] = id;
      rels.push_back(OutRel{id, r.type, target, false});
      continue;
    }
    if (!pkg_.findTarget(r)) {
      dropMissingTarget(pi, r);
      continue;
    }
    size_t idx = include(r.resolved, -1);
    std::string id = fresh();
    newId[r.id] = id;
    rels.push_back(OutRel{id, r.type, parts_[idx].name, false});
    if (r.type == opc::reltype::kExtendedProperties) rewriteAppProperties(idx);
  }

  // Slide numbers shown on the slides stay those of the source: a piece of
  // consecutive slides starts counting where its first slide stood.
  {
    bool consecutive = true;
    size_t first = deck_.slideIndexByPart.at(opc::foldCase(slides_.front()->part));
    for (size_t i = 1; i < slides_.size(); ++i) {
      consecutive = consecutive && deck_.slideIndexByPart.at(opc::foldCase(slides_[i]->part)) == first + i;
    }
    if (consecutive && first > 0) {
      pugi::xml_attribute num = root.attribute("firstSlideNum");
      const long long start = (num ? num.as_llong(1) : 1) + static_cast<long long>(first);
      if (!num) num = root.append_attribute("firstSlideNum");
      num.set_value(start);
    }
  }

  // Slide list.
  if (pugi::xml_node list = xml::child(root, kP, "sldIdLst")) {
    std::string qname;
    for (pugi::xml_node c = list.first_child(); c; c = c.next_sibling()) {
      if (xml::is(c, kP, "sldId")) qname = c.name();
    }
    while (list.first_child()) list.remove_child(list.first_child());
    if (qname.empty()) qname = xml::qualified(xml::prefixFor(list, kP, "p"), "sldId");
    std::string rq = xml::qualified(xml::prefixFor(list, kR, "r"), "id");
    for (size_t i = 0; i < slides_.size(); ++i) {
      pugi::xml_node s = list.append_child(qname.c_str());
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
        for (pugi::xml_node s = sl.first_child(); s;) {
          pugi::xml_node nextS = s.next_sibling();
          pugi::xml_attribute rid = xml::attribute(s, kR, "id");
          if (!rid || !oldSlideRelToPiece.count(rid.value())) sl.remove_child(s);
          s = nextS;
        }
        bool empty = true;
        for (pugi::xml_node s = sl.first_child(); s; s = s.next_sibling())
          empty = empty && s.type() != pugi::node_element;
        if (empty) {
          shows.remove_child(show);
        } else {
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
            if (!any) sections.remove_child(sec);
          }
          sec = nextSec;
        }
        bool empty = true;
        for (pugi::xml_node s = sections.first_child(); s; s = s.next_sibling())
          empty = empty && s.type() != pugi::node_element;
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
  std::vector<pugi::xml_node> doomed;
  pugi::xml_node sldIdLst = xml::child(root, kP, "sldIdLst");
  xml::walkInScope(root, [&](pugi::xml_node n, const xml::NamespaceScope& scope) {
    if (n == sldIdLst) return false;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      if (!std::strchr(a.name(), ':') || scope.namespaceOfAttribute(a) != kR) continue;
      auto it = newId.find(a.value());
      if (it == newId.end()) {
        doomed.push_back(n);
        return false;
      }
      a.set_value(it->second.c_str());
    }
    return true;
  });
  for (pugi::xml_node n : doomed) n.parent().remove_child(n);
  fixMasterAndLayoutIds(pres, keptMasters);

  parts_[pi].rels = std::move(rels);
  parts_[pi].data = xml::serialize(pres);

  for (size_t i = 0; i < parts_.size(); ++i) {
    if (parts_[i].contentType.find("presentationml.presProps") != std::string::npos) {
      rewritePresProps(i, customShowIds);
    }
  }
}

void Writer::fixMasterAndLayoutIds(pugi::xml_document& pres,
                                   const std::vector<std::pair<std::string, size_t>>& masters) {
  pugi::xml_node list = xml::child(pres.document_element(), kP, "sldMasterIdLst");
  // Ids as they stand, and the layout lists of the kept masters.
  struct MasterDoc {
    size_t part;
    pugi::xml_node entry;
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
      if ("rId" + std::to_string(k + 1) == rid) part = masters[k].second;
    }
    if (part == SIZE_MAX) continue;
    std::uint64_t id = e.attribute("id").as_ullong();
    valid = valid && id >= kMinMasterId && id <= 0xFFFFFFFFull && seen.insert(id).second;
    for (std::uint64_t lid : deck_.layoutIdsOf(parts_[part].source)) {
      valid = valid && lid >= kMinMasterId && lid <= 0xFFFFFFFFull && seen.insert(lid).second;
    }
    docs.push_back(MasterDoc{part, e});
  }
  if (valid) return;
  // Renumber masters and layouts together from the bottom of their range,
  // one master parsed at a time.
  std::uint64_t next = kMinMasterId;
  for (auto& m : docs) {
    pugi::xml_document doc;
    xml::parse(doc, pkg_.readXml(parts_[m.part].source), parts_[m.part].source);
    pugi::xml_attribute a = m.entry.attribute("id");
    if (!a) a = m.entry.append_attribute("id");
    a.set_value(static_cast<unsigned long long>(next++));
    pugi::xml_node layouts = xml::child(doc.document_element(), kP, "sldLayoutIdLst");
    for (pugi::xml_node l = layouts.first_child(); l; l = l.next_sibling()) {
      if (!xml::is(l, kP, "sldLayoutId")) continue;
      pugi::xml_attribute la = l.attribute("id");
      if (!la) la = l.append_attribute("id");
      la.set_value(static_cast<unsigned long long>(next++));
    }
    parts_[m.part].data = xml::serialize(doc);
    noteRewritten(*parts_[m.part].data);
  }
}

void Writer::rewriteAppProperties(size_t index) {
  pugi::xml_document doc;
  xml::parse(doc, pkg_.readXml(parts_[index].source), parts_[index].source);
  pugi::xml_node root = doc.document_element();
  int notes = 0, hidden = 0;
  for (size_t i = 0; i < slides_.size(); ++i) {
    for (const auto& r : pkg_.relationships(slides_[i]->part)) {
      if (r.type == opc::reltype::kNotesSlide && r.pointsToPart()) ++notes;
    }
    pugi::xml_attribute show = slides_[i]->dom().document_element().attribute("show");
    if (show && !show.as_bool(true)) ++hidden;
  }
  auto set = [&](const char* local, int value) {
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
      if (xml::localName(c) == local) c.text().set(value);
    }
  };
  set("Slides", static_cast<int>(slides_.size()));
  set("Notes", notes);
  set("HiddenSlides", hidden);
  // Slide titles and the parts list describe the source's slides; rather
  // than a stale list, the piece carries none.
  for (pugi::xml_node c = root.first_child(); c;) {
    pugi::xml_node next = c.next_sibling();
    std::string_view l = xml::localName(c);
    if (l == "HeadingPairs" || l == "TitlesOfParts") root.remove_child(c);
    c = next;
  }
  parts_[index].data = xml::serialize(doc);
}

void Writer::rewritePresProps(size_t index, const std::set<std::string>& customShowIds) {
  std::string raw = pkg_.readXml(parts_[index].source);
  if (raw.find("custShow") == std::string::npos && raw.find("sldRg") == std::string::npos) return;
  pugi::xml_document doc;
  xml::parse(doc, raw, parts_[index].source);
  pugi::xml_node showPr = xml::child(doc.document_element(), kP, "showPr");
  bool changed = false;
  for (pugi::xml_node c = showPr.first_child(); c;) {
    pugi::xml_node next = c.next_sibling();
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
  if (changed) parts_[index].data = xml::serialize(doc);
}

void Writer::buildPackageRels() {
  int next = 1;
  for (const auto& r : pkg_.relationships("")) {
    if (r.type == opc::reltype::kThumbnail) continue;  // a picture of the source's first slide
    std::string id = "rId" + std::to_string(next++);
    if (!r.pointsToPart()) {
      packageRels_.push_back(OutRel{id, r.type, r.target, r.external, r.fragmentOnly});
      continue;
    }
    if (r.type == opc::reltype::kOfficeDocument) {
      packageRels_.push_back(OutRel{id, r.type, parts_[presentationIndex_].name, false});
      continue;
    }
    const opc::PartInfo* t = pkg_.findTarget(r);
    if (!t) {
      warnMissing(-1, "", r.resolved);
      continue;
    }
    size_t idx = include(t->name, -1);
    if (r.type == opc::reltype::kExtendedProperties) rewriteAppProperties(idx);
    packageRels_.push_back(OutRel{id, r.type, parts_[idx].name, false});
  }
}

void Writer::noteRewritten(const std::string& data) {
  constexpr std::uint64_t kMaxRewritten = 256ull << 20;
  rewrittenBytes_ += data.size();
  if (rewrittenBytes_ > kMaxRewritten) {
    throw Failure("The presentation is damaged: this piece's slides would take more than " +
                  std::to_string(kMaxRewritten >> 20) + " MB of XML, far more than a real presentation");
  }
}

void Writer::dropMissingTarget(size_t index, const opc::Relationship& r) {
  const std::string& source = parts_[index].source;
  if (indispensable(r.type)) {
    throw Failure("The presentation is damaged: " + source + " points to the missing part " + r.resolved);
  }
  parts_[index].droppedRelIds.insert(r.id);
  warnMissing(parts_[index].owner, source, r.resolved);
}

void Writer::warnMissing(int owner, const std::string& from, const std::string& part) {
  std::string text;
  if (owner >= 0) {
    const std::string& slide = slides_[static_cast<size_t>(owner)]->part;
    text = "slide " + std::to_string(deck_.slideIndexByPart.at(opc::foldCase(slide)) + 1) + ": missing part " + part;
  } else {
    text = "missing part " + part + " (named by " + (from.empty() ? std::string("the package") : from) + ")";
  }
  if (std::find(missing.begin(), missing.end(), text) == missing.end()) missing.push_back(std::move(text));
}

const opc::PartInfo* Writer::unchangedRelationships(const OutPart& p) const {
  if (p.source.empty() || p.name != p.source || !p.droppedRelIds.empty()) return nullptr;
  const auto& src = pkg_.relationships(p.source);
  if (src.size() != p.rels.size()) return nullptr;
  for (size_t i = 0; i < src.size(); ++i) {
    const opc::Relationship& a = src[i];
    const OutRel& b = p.rels[i];
    if (a.id != b.id || a.type != b.type || a.external != b.external || a.fragmentOnly != b.verbatim) return nullptr;
    if (a.climbsAboveRoot) return nullptr;  // written anew, as a target within the package
    if (a.pointsToPart()) {
      const opc::PartInfo* t = pkg_.find(a.resolved);
      if (!t || t->name != b.target) return nullptr;
    } else if (a.target != b.target) {
      return nullptr;
    }
  }
  return pkg_.find(opc::relsPartNameFor(p.source));
}

std::string Writer::contentTypesXml() const {
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
  std::map<std::string, std::string> defaults{{"rels", kRelsContentType}, {"xml", "application/xml"}};
  // Extensions whose parts all share the source's default type get a Default.
  std::map<std::string, bool> usable;
  for (const auto& p : parts_) {
    std::string ext = opc::extensionOf(p.name);
    if (ext.empty() || ext == "rels" || ext == "xml") continue;
    std::string def = pkg_.contentTypeOfExtension(ext);
    bool ok = !def.empty() && def == p.contentType;
    auto [it, inserted] = usable.emplace(ext, ok);
    if (!inserted) it->second = it->second && ok;
  }
  for (const auto& [ext, ok] : usable) {
    if (ok) defaults[ext] = pkg_.contentTypeOfExtension(ext);
  }
  for (const auto& [ext, ct] : defaults) {
    x += "<Default Extension=\"" + toXmlText(ext) + "\" ContentType=\"" + toXmlText(ct) + "\"/>";
  }
  for (const auto& p : parts_) {
    std::string ext = opc::extensionOf(p.name);
    auto d = defaults.find(ext);
    if (d != defaults.end() && d->second == p.contentType) continue;
    x += "<Override PartName=\"" + toXmlText(encodeTarget(p.name)) + "\" ContentType=\"" + toXmlText(p.contentType) +
         "\"/>";
  }
  return x + "</Types>";
}

// Owns an output archive until it is committed; a failure on the way leaves
// no trace (libzip writes to a temporary file and renames it at the end).
class OutputArchive {
 public:
  explicit OutputArchive(const std::string& path) : path_(path) {
    int err = 0;
    zip_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!zip_) {
      zip_error_t ze;
      zip_error_init_with_code(&ze, err);
      std::string why = zip_error_strerror(&ze);
      zip_error_fini(&ze);
      throw Failure("The file " + path + " cannot be created (" + why + ")");
    }
  }
  ~OutputArchive() {
    if (zip_) zip_discard(zip_);
  }
  zip_t* get() const { return zip_; }
  // The archive keeps the bytes until it is committed and lends them to
  // libzip: no second copy of a large part in memory.
  void addBuffer(const std::string& entry, std::string bytes) {
    const std::string& kept = buffers_.emplace_back(std::move(bytes));
    zip_source_t* src = zip_source_buffer(zip_, kept.empty() ? nullptr : kept.data(), kept.size(), 0);
    if (!src) fail("a part cannot be buffered");
    add(entry, src);
  }
  // The entry's bytes as the source stores them: a stored picture stays
  // stored and a deflated part is not inflated and deflated again.
  void addCompressedCopy(const std::string& entry, zip_t* from, std::uint64_t index, int method) {
    zip_source_t* src = zip_source_zip(zip_, from, index, ZIP_FL_COMPRESSED, 0, -1);
    if (!src) fail("a part of the source cannot be copied");
    const zip_int64_t idx = add(entry, src);
    if (zip_set_file_compression(zip_, static_cast<zip_uint64_t>(idx), method, 0) != 0) {
      fail("the compression of " + entry + " cannot be kept");
    }
  }
  void commit() {
    if (zip_close(zip_) != 0) {
      std::string why = zip_strerror(zip_);
      throw Failure("The file " + path_ + " cannot be written (" + why + ")");
    }
    zip_ = nullptr;
  }

 private:
  zip_int64_t add(const std::string& entry, zip_source_t* src) {
    // Part names compare without case; two entries that a reader takes for
    // one part are a fault of ours, never something to overwrite quietly.
    if (!entries_.insert(opc::foldCase(entry)).second) {
      zip_source_free(src);
      throw Failure("The file " + path_ + " cannot be written: two of its parts would be stored as " + entry);
    }
    zip_int64_t idx = zip_file_add(zip_, entry.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      zip_source_free(src);
      fail("the entry " + entry + " cannot be added");
    }
    return idx;
  }
  [[noreturn]] void fail(const std::string& what) {
    throw Failure("The file " + path_ + " cannot be written: " + what + " (" + zip_strerror(zip_) + ")");
  }
  std::string path_;
  zip_t* zip_ = nullptr;
  std::unordered_set<std::string> entries_;  // folded
  std::deque<std::string> buffers_;          // lent to libzip until commit
};

void Writer::write(const std::string& fileName) {
  OutputArchive out(fileName);
  out.addBuffer("[Content_Types].xml", contentTypesXml());
  out.addBuffer("_rels/.rels", relsXml(packageRels_, ""));
  // Main part first after the package's own parts, then the rest in the
  // order they were reached.
  std::vector<size_t> order;
  order.push_back(presentationIndex_);
  for (size_t i = 0; i < parts_.size(); ++i) {
    if (i != presentationIndex_) order.push_back(i);
  }
  for (size_t i : order) {
    OutPart& p = parts_[i];
    // A part that keeps its name keeps the source's own zip entry name.
    std::string entry = p.name.substr(1);
    if (!p.source.empty() && p.name == p.source) entry = pkg_.require(p.source).entryName;
    if (p.data) {
      out.addBuffer(entry, std::move(*p.data));
    } else {
      const opc::PartInfo& info = pkg_.require(p.source);
      out.addCompressedCopy(entry, pkg_.archive(), info.index, info.compMethod);
    }
    if (p.rels.empty()) continue;
    const size_t slash = entry.rfind('/');
    const std::string relsEntry = (slash == std::string::npos ? std::string() : entry.substr(0, slash + 1)) + "_rels/" +
                                  entry.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";
    if (const opc::PartInfo* same = unchangedRelationships(p)) {
      out.addCompressedCopy(relsEntry, pkg_.archive(), same->index, same->compMethod);
    } else {
      out.addBuffer(relsEntry, relsXml(p.rels, p.name));
    }
  }
  out.commit();
}

}  // namespace

void writePresentation(const Deck& deck, const std::vector<std::shared_ptr<SlideData>>& slides,
                       const std::string& fileName, std::vector<std::string>& warnings) {
  std::string ext = std::filesystem::path(fileName).extension().string();
  const PackageFormat* format = formatForExtension(ext.empty() ? ext : ext.substr(1));
  if (!format) throw Failure("Cannot save \"" + fileName + "\": unknown presentation format");
  Writer w(deck, slides, *format);
  w.build();
  w.write(fileName);
  // Only once the piece exists: a part that every piece shares is reported
  // with the first piece written.
  for (std::string& text : w.missing) {
    if (deck.firstTimeWarned(text)) warnings.push_back(std::move(text));
  }
}

}  // namespace orvanta::engine
