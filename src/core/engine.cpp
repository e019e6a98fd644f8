/*
 * Opens a presentation package, checks that its main part is one of six PresentationML formats,
 * and reads the slide size and slide list into a Deck. The Deck owns the package, may hold the
 * source file open by descriptor, and caches parsed themes, layout id lists, a one-entry
 * presentation template and a bounded list of recently parsed slides. SlideData loads each slide's
 * text lazily, parses it on demand and, when released, either drops it or keeps it compressed.
 * Slide::copy fills the shared Session clipboard and Presentation::paste makes a releasable copy
 * of it, so a copy must come before a paste. Application opens and adds presentations and keeps
 * closed ones as husks that refuse every call.
 */
#include "engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>

#include "background_writer.h"
#include "deck.h"
#include "error_trap.h"
#include "session.h"
#include "xml_util.h"

namespace orvanta::engine {

namespace {

// Each entry is an extension, the main part's content type and a flag that is true exactly for the
// three macro-enabled types. Both lookups below scan this table in order and return a pointer into
// it, or nullptr.
const PackageFormat kFormats[] = {
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml", false},
    {"pptm", "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml", true},
    {"ppsx", "application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml", false},
    {"ppsm", "application/vnd.ms-powerpoint.slideshow.macroEnabled.main+xml", true},
    {"potx", "application/vnd.openxmlformats-officedocument.presentationml.template.main+xml", false},
    {"potm", "application/vnd.ms-powerpoint.template.macroEnabled.main+xml", true},
};

constexpr std::string_view kP = opc::ns::kPresentationML;
constexpr std::string_view kA = opc::ns::kDrawingML;
constexpr std::string_view kR = opc::ns::kRelationships;

// Slide sides the office suite accepts: 1 to 56 inches.
constexpr std::int64_t kEmuPerInch = 914400;
// In EMU the range is 914400 to 51206400; a stored width of 100 is raised to 914400.
constexpr std::int64_t kSmallestSlideSide = 1 * kEmuPerInch;
constexpr std::int64_t kLargestSlideSide = 56 * kEmuPerInch;

}  // namespace

// Takes the extension without its dot: "PPTX" folds to "pptx" and matches, while ".pptx" or ""
// give nullptr.
const PackageFormat* formatForExtension(const std::string& ext) {
  std::string e = opc::foldCase(ext);
  for (const auto& f : kFormats) {
    if (f.extension == e) return &f;
  }
  return nullptr;
}

// Content types are compared exactly, without folding; nullptr makes Deck::open look for a
// friendlier message.
const PackageFormat* formatForContentType(const std::string& contentType) {
  for (const auto& f : kFormats) {
    if (f.mainContentType == contentType) return &f;
  }
  return nullptr;
}

// ---------------------------------------------------------------- Deck

namespace {
// Counts Decks alive, raised in the constructor and lowered in the destructor; the serial counter
// only ever rises, so the first Deck gets serial 1.
std::atomic<std::size_t> g_liveDecks{0};
std::atomic<std::uint64_t> g_deckSerials{0};

// Same device and inode means the same file, whatever path reached it.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The file at `path` opened for reading, as long as it is the file that
// `before` describes; -1 otherwise.
int holdFile(const std::string& path, const struct stat& before) {
  // The path may have been replaced between the stat and this open; fstat on the opened descriptor
  // catches that, and a failed open returns its -1 as it is.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat now {};
  if (fd >= 0 && (::fstat(fd, &now) != 0 || !sameFile(now, before))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

Deck::Deck() : serial_(++g_deckSerials) { ++g_liveDecks; }
Deck::~Deck() {
  if (heldFile_ >= 0) ::close(heldFile_);
  --g_liveDecks;
}
std::size_t Deck::liveCount() { return g_liveDecks.load(); }

// While a descriptor is held, its /proc/self/fd link reaches that very file even if the path now
// names another; when the link cannot be read the package's own path is used.
std::string Deck::reopenablePath() const {
  if (heldFile_ < 0) return pkg->path();
  const std::string name = "/proc/self/fd/" + std::to_string(heldFile_);
  return ::access(name.c_str(), R_OK) == 0 ? name : pkg->path();
}

std::shared_ptr<Deck> Deck::open(const std::string& path) {
  auto deck = std::make_shared<Deck>();
  // The file is held open only once the package has found it to be a
  // regular file (a named pipe is never opened), and only if it is still the
  // file the package opened: the same file before and after.
  struct stat before {};
  // A failed stat leaves no descriptor held, so reopenablePath falls back to the package path.
  const bool stated = ::stat(path.c_str(), &before) == 0;
  deck->pkg = opc::Package::open(path);
  if (stated) deck->heldFile_ = holdFile(path, before);
  const opc::Package& pkg = *deck->pkg;
  // Only the package-level relationships are read; a Strict document is refused at once, and the
  // first officeDocument relationship that points to a part wins.
  for (const auto& r : pkg.relationships("")) {
    if (r.type == opc::reltype::kStrictOfficeDocument) {
      throw Failure(
          "This presentation is saved in the Strict Open XML format, which cannot be split; save it "
          "as a PowerPoint Presentation (.pptx) first");
    }
    if (r.type == opc::reltype::kOfficeDocument && r.pointsToPart() && deck->mainPart.empty()) {
      deck->mainPart = r.resolved;
    }
  }
  if (deck->mainPart.empty()) {
    throw Failure("This zip file is not a presentation: it has no main document part");
  }
  const opc::PartInfo* main = pkg.find(deck->mainPart);
  if (!main) throw Failure("The presentation is damaged: its main part " + deck->mainPart + " is missing");
  // The main part's name is replaced by the name the package lookup returned, so later lookups use
  // that form.
  deck->mainPart = main->name;
  deck->format = formatForContentType(main->contentType);
  if (!deck->format) {
    const std::string& ct = main->contentType;
    if (ct.find("wordprocessingml") != std::string::npos || ct.find("ms-word") != std::string::npos) {
      throw Failure("This is a Word document, not a presentation; only presentations can be split");
    }
    if (ct.find("spreadsheetml") != std::string::npos || ct.find("ms-excel") != std::string::npos) {
      throw Failure("This is an Excel workbook, not a presentation; only presentations can be split");
    }
    throw Failure("This package is not a presentation (its main part is of type \"" +
                  (ct.empty() ? std::string("unknown") : ct) + "\")");
  }

  pugi::xml_document doc;
  xml::parse(doc, pkg.readXml(deck->mainPart), deck->mainPart);
  pugi::xml_node root = doc.document_element();
  if (!xml::is(root, kP, "presentation")) {
    throw Failure("The presentation is damaged: its main part is not a PresentationML presentation");
  }
  // A missing sldSz keeps the Deck's default size; a missing cx or cy attribute keeps the current
  // value, and every value is clamped, so a cx of 0 becomes 914400.
  if (pugi::xml_node sz = xml::child(root, kP, "sldSz")) {
    deck->slideCx =
        std::clamp<std::int64_t>(sz.attribute("cx").as_llong(deck->slideCx), kSmallestSlideSide, kLargestSlideSide);
    deck->slideCy =
        std::clamp<std::int64_t>(sz.attribute("cy").as_llong(deck->slideCy), kSmallestSlideSide, kLargestSlideSide);
  }
  // A missing slide list gives an empty node and a deck of no slides; children other than sldId
  // are skipped and each id is cut to 32 bits.
  pugi::xml_node list = xml::child(root, kP, "sldIdLst");
  for (pugi::xml_node s = list.first_child(); s; s = s.next_sibling()) {
    if (!xml::is(s, kP, "sldId")) continue;
    SlideEntry e;
    e.id = static_cast<std::uint32_t>(s.attribute("id").as_ullong());
    e.relId = xml::attribute(s, kR, "id").value();
    const opc::Relationship* r = pkg.relationship(deck->mainPart, e.relId);
    if (!r || !r->pointsToPart()) {
      throw Failure("The presentation is damaged: its slide list names the relationship \"" + e.relId +
                    "\", which does not exist");
    }
    const opc::PartInfo* sp = pkg.find(r->resolved);
    if (!sp) throw Failure("The presentation is damaged: the slide part " + r->resolved + " is missing");
    e.part = sp->name;
    // Duplicates are found by folded part name, so two entries differing only in case count as the
    // same slide; slideIndexByPart maps that key to the slide's position in slides.
    std::string key = opc::foldCase(e.part);
    if (deck->slideIndexByPart.count(key)) {
      throw Failure("The presentation is damaged: the slide " + e.part + " is listed twice");
    }
    deck->slideIndexByPart.emplace(std::move(key), deck->slides.size());
    deck->slides.push_back(std::move(e));
  }
  return deck;
}

// Returns the first relationship of the type that points to a part; such a relationship to an
// absent part throws, while having none gives "", which the three lookups below turn into failures
// along the chain slide, layout, master, theme.
std::string Deck::firstTarget(const std::string& part, std::string_view type) const {
  for (const auto& r : pkg->relationships(part)) {
    if (r.type == type && r.pointsToPart()) {
      const opc::PartInfo* p = pkg->findTarget(r);
      if (!p) throw Failure("The presentation is damaged: " + part + " points to the missing part " + r.resolved);
      return p->name;
    }
  }
  return {};
}

std::string Deck::layoutOfSlide(const std::string& slidePart) const {
  std::string l = firstTarget(slidePart, opc::reltype::kSlideLayout);
  if (l.empty()) throw Failure("The presentation is damaged: the slide " + slidePart + " has no slide layout");
  return l;
}

std::string Deck::masterOfLayout(const std::string& layoutPart) const {
  std::string m = firstTarget(layoutPart, opc::reltype::kSlideMaster);
  if (m.empty()) {
    throw Failure("The presentation is damaged: the slide layout " + layoutPart + " has no slide master");
  }
  return m;
}

std::string Deck::themeOfMaster(const std::string& masterPart) const {
  std::string t = firstTarget(masterPart, opc::reltype::kTheme);
  if (t.empty()) throw Failure("The presentation is damaged: the slide master " + masterPart + " has no theme");
  return t;
}

// Parsed themes are cached within 64 MiB, evicted in the order they were first parsed, since a
// cache hit does not reorder them. A theme larger than the whole budget is still kept, because
// eviction stops once the list is empty. The returned node points into a cached document, so it
// lasts only until a later call evicts that theme.
pugi::xml_node Deck::themeBackgroundStyle(const std::string& themePart, int idx) const {
  constexpr std::uint64_t kBudget = 64ull << 20;
  auto it = themes_.find(themePart);
  if (it == themes_.end()) {
    ParsedTheme parsed{std::make_unique<pugi::xml_document>(), 0};
    const std::string text = pkg->readXml(themePart);
    // Cost is estimated as for slides: text size plus 70 bytes for each node the parse reports.
    parsed.cost = text.size() + xml::parse(*parsed.doc, text, themePart) * 70;
    while (!themeOrder_.empty() && themesCost_ + parsed.cost > kBudget) {
      auto oldest = themes_.find(themeOrder_.front());
      themesCost_ -= oldest->second.cost;
      themes_.erase(oldest);
      themeOrder_.erase(themeOrder_.begin());
    }
    themesCost_ += parsed.cost;
    themeOrder_.push_back(themePart);
    it = themes_.emplace(themePart, std::move(parsed)).first;
  }
  pugi::xml_node theme = it->second.doc->document_element();
  pugi::xml_node lst =
      xml::child(xml::child(xml::child(theme, kA, "themeElements"), kA, "fmtScheme"), kA, "bgFillStyleLst");
  // idx counts element children from 1: idx 2 returns the second fill style, and 0 or a number
  // past the end returns an empty node.
  int i = 1;
  for (pugi::xml_node f = lst.first_child(); f; f = f.next_sibling()) {
    if (f.type() != pugi::node_element) continue;
    if (i++ == idx) return f;
  }
  return {};
}

// ---------------------------------------------------------------- SlideData

const std::string& SlideData::rawXml() const {
  // Compressed text, if any, is expanded and its buffer freed; otherwise the text is read again
  // from the package.
  if (!rawLoaded_) {
    if (!packed_.empty()) {
      const QByteArray text =
          qUncompress(QByteArray::fromRawData(packed_.data(), static_cast<qsizetype>(packed_.size())));
      raw_.assign(text.constData(), static_cast<size_t>(text.size()));
      // Swapping with an empty string frees the buffer, which clear() would keep.
      std::string().swap(packed_);
    } else {
      raw_ = deck->pkg->readXml(part);
    }
    rawLoaded_ = true;
    // Registering here counts the slide against the deck's memory limit even when no DOM is ever
    // built.
    if (releasable_) deck->noteParsed(this);
  }
  return raw_;
}

// An edited DOM is serialized afresh on each call; an unedited slide returns its text as loaded.
std::string SlideData::currentXml() const {
  if (changed_ && dom_) return xml::serialize(*dom_);
  return rawXml();
}

SlideData::~SlideData() {
  // Without this the deck's list of parsed slides would keep a pointer to a destroyed slide.
  if (releasable_ && deck) deck->forgetSlide(this);
}

void SlideData::release() const {
  if (!releasable_) return;
  // Changed or non-pristine text cannot be read back from the package, so it is kept in compressed
  // form; a pristine slide drops both DOM and text and rereads its part when next needed.
  if (changed_ || !pristine) {
    if (dom_ && changed_) {
      raw_ = xml::serialize(*dom_);
      rawLoaded_ = true;
    }
    dom_.reset();
    if (rawLoaded_) {
      // Packed: a slide's XML shrinks to a tenth or less, and text made to
      // grow when written out (quotes, '>') shrinks most of all.
      const QByteArray packed = qCompress(QByteArray::fromRawData(raw_.data(), static_cast<qsizetype>(raw_.size())), 1);
      packed_.assign(packed.constData(), static_cast<size_t>(packed.size()));
      std::string().swap(raw_);
      rawLoaded_ = false;
    }
    return;
  }
  dom_.reset();
  std::string().swap(raw_);
  rawLoaded_ = false;
}

// domCost_ counts only while a DOM exists.
std::uint64_t SlideData::memoryCost() const { return raw_.size() + packed_.size() + (dom_ ? domCost_ : 0); }

// Moves the slide to the back as the most recently used, then releases from the front until at
// most 16 remain and their cost is within 128 MiB. The newest always stays, so parsing a 17th
// slide releases the oldest one.
void Deck::noteParsed(const SlideData* s) const {
  constexpr size_t kKeep = 16;
  constexpr std::uint64_t kBudget = 128ull << 20;
  parsed_.erase(std::remove(parsed_.begin(), parsed_.end(), s), parsed_.end());
  parsed_.push_back(s);
  std::uint64_t cost = 0;
  for (const SlideData* p : parsed_) cost += p->memoryCost();
  while (parsed_.size() > 1 && (parsed_.size() > kKeep || cost > kBudget)) {
    const SlideData* oldest = parsed_.front();
    parsed_.erase(parsed_.begin());
    cost -= oldest->memoryCost();
    oldest->release();
  }
}

// Built once from the package's main part, not from any edits, and cached as text.
const std::string& Deck::presentationTemplate() const {
  if (presentationTemplate_.empty()) {
    pugi::xml_document doc;
    xml::parse(doc, pkg->readXml(mainPart), mainPart);
    pugi::xml_node list = xml::child(doc.document_element(), kP, "sldIdLst");
    std::vector<pugi::xml_node> entries;
    for (pugi::xml_node c = list.first_child(); c; c = c.next_sibling()) entries.push_back(c);
    // One entry stays as a pattern of the element's own name.
    for (size_t i = 1; i < entries.size(); ++i) list.remove_child(entries[i]);
    presentationTemplate_ = xml::serialize(doc);
  }
  return presentationTemplate_;
}

// Each master's layout ids are parsed once; a master with no layout list caches an empty list.
const std::vector<std::uint64_t>& Deck::layoutIdsOf(const std::string& masterPart) const {
  auto it = layoutIds_.find(masterPart);
  if (it != layoutIds_.end()) return it->second;
  pugi::xml_document doc;
  xml::parse(doc, pkg->readXml(masterPart), masterPart);
  std::vector<std::uint64_t> ids;
  pugi::xml_node list = xml::child(doc.document_element(), kP, "sldLayoutIdLst");
  for (pugi::xml_node l = list.first_child(); l; l = l.next_sibling()) {
    if (xml::is(l, kP, "sldLayoutId")) ids.push_back(l.attribute("id").as_ullong());
  }
  return layoutIds_.emplace(masterPart, std::move(ids)).first->second;
}

void Deck::forgetSlide(const SlideData* s) const {
  parsed_.erase(std::remove(parsed_.begin(), parsed_.end(), s), parsed_.end());
}

// Registering first moves an already parsed slide to the back, so slides in use are released last.
pugi::xml_document& SlideData::dom() const {
  if (releasable_) deck->noteParsed(this);
  if (!dom_) {
    auto d = std::make_unique<pugi::xml_document>();
    const std::string& text = rawXml();
    // pugixml keeps a copy of the text and a node of some 40 to 70 bytes
    // for each element, attribute and text.
    domCost_ = text.size() + xml::parse(*d, text, part) * 70;
    // dom_ is set only after this check, so a part that is not a slide leaves no DOM behind.
    if (!xml::is(d->document_element(), kP, "sld")) {
      throw Failure("The presentation is damaged: " + part + " is not a slide");
    }
    dom_ = std::move(d);
  }
  return *dom_;
}

pugi::xml_node SlideData::cSld() const {
  pugi::xml_node c = xml::child(dom().document_element(), kP, "cSld");
  if (!c) throw Failure("The presentation is damaged: the slide " + part + " has no content element");
  return c;
}

// Both return an empty node when the element is absent; cSld throws instead.
pugi::xml_node SlideData::spTree() const { return xml::child(cSld(), kP, "spTree"); }
pugi::xml_node SlideData::bg() const { return xml::child(cSld(), kP, "bg"); }

const opc::Relationship* SlideData::rel(std::string_view id) const { return deck->pkg->relationship(part, id); }

// Tries rIdOv1, rIdOv2 and so on, skipping ids used by the part's relationships or by extras; if
// rIdOv1 is in extras the result is rIdOv2.
std::string SlideData::newRelId() const {
  for (int n = 1;; ++n) {
    std::string id = "rIdOv" + std::to_string(n);
    bool taken = rel(id) != nullptr;
    for (const auto& e : extras) taken = taken || e.relId == id;
    if (!taken) return id;
  }
}

// ---------------------------------------------------------------- Slide

void Slide::copy() const {
  // A copy that fails must not leave the previous slide to be pasted in
  // this one's place.
  std::shared_ptr<Session> session = Session::of(*d_->deck);
  session->clipboard.reset();
  // The snapshot is made non-releasable and holds its own text, so later edits to the source do
  // not reach the clipboard.
  auto snap = std::make_shared<SlideData>(d_->deck, d_->part, d_->sourceId);
  snap->setRaw(d_->currentXml());
  snap->extras = d_->extras;
  // A source changed since loading makes the snapshot non-pristine, so a release of it keeps its
  // text.
  snap->pristine = d_->pristine && !d_->changed();
  session->clipboard = std::move(snap);
}

// The design is the deck together with the master reached through the slide's layout.
Design Slide::design() const { return Design{d_->deck, d_->deck->masterOfLayout(d_->deck->layoutOfSlide(d_->part))}; }

void Slide::setDesign(const Design& d) {
  // Only the slide's current design is accepted; any other throws, and setColorScheme works the
  // same way.
  if (d == design()) return;
  throw Failure("A slide can keep only the design it was made with; designs of other presentations cannot be applied");
}

ColorScheme Slide::colorScheme() const {
  ColorScheme c{d_->deck, d_->deck->themeOfMaster(design().masterPart), {}};
  // A colour map override, if present, is carried as its XML text.
  if (pugi::xml_node ovr = xml::child(d_->dom().document_element(), kP, "clrMapOvr")) {
    c.mapOverrideXml = xml::serialize(ovr);
  }
  return c;
}

void Slide::setColorScheme(const ColorScheme& c) {
  if (c == colorScheme()) return;
  throw Failure("A slide can keep only the colour scheme of its own design; other colour schemes cannot be applied");
}

// A slide without its own bg element follows the master.
bool Slide::followMasterBackground() const { return !d_->bg(); }

namespace {

// The background a slide inherits: its layout's, else its master's.
pugi::xml_node inheritedBackground(const SlideData& s, pugi::xml_document& holder, std::string& ownerPart) {
  const Deck& deck = *s.deck;
  std::string layout = deck.layoutOfSlide(s.part);
  // The layout is tried before its master; holder is reparsed for each, so the returned node lives
  // in holder and ownerPart is set only when a bg is found.
  for (const std::string& part : {layout, deck.masterOfLayout(layout)}) {
    xml::parse(holder, deck.pkg->readXml(part), part);
    pugi::xml_node bg = xml::child(xml::child(holder.document_element(), kP, "cSld"), kP, "bg");
    if (bg) {
      ownerPart = part;
      return bg;
    }
  }
  return {};
}

}  // namespace

void Slide::setFollowMasterBackground(bool follow) {
  pugi::xml_node bg = d_->bg();
  if (follow) {
    if (bg) {
      d_->cSld().remove_child(bg);
      d_->markChanged();
    }
    return;
  }
  // A slide that already has its own background keeps it as it is.
  if (bg) return;
  // Becoming independent of the master: the slide takes a copy of the
  // background it showed until now, so nothing changes on screen.
  pugi::xml_document holder;
  std::string owner;
  pugi::xml_node inherited = inheritedBackground(*d_, holder, owner);
  pugi::xml_node cSld = d_->cSld();
  // The prefixes under which the slide names the PresentationML and DrawingML namespaces, used to
  // build the new elements.
  std::string p = xml::prefixFor(cSld, kP, "p");
  std::string a = xml::prefixFor(cSld, kA, "a");
  pugi::xml_node nbg = cSld.prepend_child(xml::qualified(p, "bg").c_str());
  // Neither layout nor master has a background, so the slide refers to the theme's first
  // background with the bg1 scheme colour.
  if (!inherited) {
    pugi::xml_node ref = nbg.append_child(xml::qualified(p, "bgRef").c_str());
    ref.append_attribute("idx").set_value(kThemeBackgroundIdxBase + 1);  // the theme's first background
    ref.append_child(xml::qualified(a, "schemeClr").c_str()).append_attribute("val").set_value("bg1");
  } else {
    bool embedsPicture = false;
    // Any attribute in the relationships namespace refers to a relationship of the layout or
    // master, which the slide does not have.
    xml::walkInScope(inherited, [&](pugi::xml_node n, const xml::NamespaceScope& scope) {
      for (pugi::xml_attribute at = n.first_attribute(); at; at = at.next_attribute()) {
        if (scope.namespaceOfAttribute(at) == kR) embedsPicture = true;
      }
      return true;
    });
    if (embedsPicture) {
      throw Failure(
          "The slide's inherited background uses a picture of its layout or master, which cannot be made the slide's "
          "own");
    }
    // Re-create under the slide's own prefixes by copying node for node;
    // prefixes of the inherited part may differ from the slide's.
    for (pugi::xml_node c = inherited.first_child(); c; c = c.next_sibling()) nbg.append_copy(c);
    // Namespace declarations of the inherited part's root are added to the new bg wherever the
    // slide resolves that prefix differently, so the copied nodes keep their namespaces.
    for (pugi::xml_attribute at = holder.document_element().first_attribute(); at; at = at.next_attribute()) {
      std::string_view name = at.name();
      if (name.substr(0, 6) == "xmlns:" && xml::lookupNamespace(nbg, name.substr(6)) != at.value()) {
        nbg.append_attribute(at.name()).set_value(at.value());
      }
    }
  }
  d_->markChanged();
}

namespace {

// A child of spTree counts as a shape unless it is the group's own properties or extLst.
bool isShapeElement(pugi::xml_node n) {
  std::string_view l = xml::localName(n);
  return n.type() == pugi::node_element && l != "nvGrpSpPr" && l != "grpSpPr" && l != "extLst";
}

template <class F>
void forEachShapeCNvPr(pugi::xml_node shape, F&& f) {
  if (xml::localName(shape) == "AlternateContent") {
    for (pugi::xml_node branch = shape.first_child(); branch; branch = branch.next_sibling()) {
      for (pugi::xml_node s = branch.first_child(); s; s = s.next_sibling()) {
        if (s.type() == pugi::node_element) forEachShapeCNvPr(s, f);
      }
    }
    return;
  }
  for (pugi::xml_node nv = shape.first_child(); nv; nv = nv.next_sibling()) {
    if (nv.type() != pugi::node_element) continue;
    std::string_view l = xml::localName(nv);
    if (l.size() > 4 && l.substr(0, 2) == "nv" && l.substr(l.size() - 2) == "Pr") {
      for (pugi::xml_node c = nv.first_child(); c; c = c.next_sibling()) {
        if (xml::localName(c) == "cNvPr") f(c);
      }
    }
    break;
  }
}

}  // namespace

// Top-level shapes only; an AlternateContent counts as one, and a slide with no spTree gives 0.
int Slide::shapesCount() const {
  int n = 0;
  for (pugi::xml_node c = d_->spTree().first_child(); c; c = c.next_sibling()) {
    if (isShapeElement(c)) ++n;
  }
  return n;
}

// Hiding sets hidden="1" and showing removes the attribute; the slide is marked changed even when
// no shape was touched.
void Slide::setAllShapesVisible(bool visible) {
  pugi::xml_node tree = d_->spTree();
  if (!tree) throw Failure("The slide has no shapes");
  for (pugi::xml_node c = tree.first_child(); c; c = c.next_sibling()) {
    if (!isShapeElement(c)) continue;
    forEachShapeCNvPr(c, [&](pugi::xml_node cNvPr) {
      if (visible) {
        cNvPr.remove_attribute("hidden");
      } else {
        pugi::xml_attribute h = cNvPr.attribute("hidden");
        if (!h) h = cNvPr.append_attribute("hidden");
        h.set_value("1");
      }
    });
  }
  d_->markChanged();
}

// A missing attribute means the master's shapes are shown; "0" or "false" hides them.
bool Slide::displayMasterShapes() const {
  pugi::xml_attribute a = d_->dom().document_element().attribute("showMasterSp");
  return !a || a.as_bool(true);
}

void Slide::setDisplayMasterShapes(bool display) {
  // An unchanged setting leaves the slide unmarked, so a pristine slide stays pristine.
  if (display == displayMasterShapes()) return;
  pugi::xml_node root = d_->dom().document_element();
  if (display) {
    root.remove_attribute("showMasterSp");
  } else {
    pugi::xml_attribute a = root.attribute("showMasterSp");
    if (!a) a = root.append_attribute("showMasterSp");
    a.set_value("0");
  }
  d_->markChanged();
}

// True only for slides of the same part in the same deck with no added relationships, whose own
// backgrounds serialize to the same text; a slide without its own bg never matches.
bool Slide::showsBackgroundOf(const Slide& source) const {
  const SlideData& mine = *d_;
  const SlideData& theirs = *source.d_;
  // Pictures embedded since the paste would give the same text another meaning.
  if (mine.deck != theirs.deck || mine.part != theirs.part || !mine.extras.empty()) return false;
  pugi::xml_node a = mine.bg();
  pugi::xml_node b = theirs.bg();
  return a && b && xml::serialize(a) == xml::serialize(b);
}

std::int32_t Slide::slideId() const { return static_cast<std::int32_t>(d_->sourceId); }

void Slide::exportPicture(const std::string& path, const std::string& filterName) const {
  // The filter name is compared case-folded, so "PNG" is accepted.
  if (opc::foldCase(filterName) != "png") {
    throw Failure("Slides can be exported as PNG pictures only, not as \"" + filterName + "\"");
  }
  renderSlideBackground(*d_, path, *Session::of(*d_->deck));
}

// ---------------------------------------------------------------- SiblingPieces

const SiblingPieces::Home* SiblingPieces::homeOf(std::size_t sourceIndex) const {
  // Gives nullptr when the index lies past homes, when the home's slide number is below 1, or when
  // its piece has no file name.
  if (sourceIndex >= homes.size()) return nullptr;
  const Home& h = homes[sourceIndex];
  if (h.slide < 1 || h.piece >= files.size() || files[h.piece].empty()) return nullptr;
  return &h;
}

// ---------------------------------------------------------------- Presentation

Presentation::~Presentation() = default;

void Presentation::ensureOpen() const {
  // Every public method of Presentation calls this first, so each call after close throws, close
  // included.
  if (closed_) throw Failure("The presentation has been closed");
}

int Presentation::slideCount() const {
  ensureOpen();
  return static_cast<int>(slides_.size());
}

Slide Presentation::slide(int index1) const {
  ensureOpen();
  // Slide numbers run from 1; 0 and any number past the count throw.
  if (index1 < 1 || index1 > static_cast<int>(slides_.size())) {
    throw Failure("Slide number " + std::to_string(index1) + " is out of range");
  }
  return Slide(slides_[static_cast<size_t>(index1 - 1)]);
}

Slide Presentation::paste() {
  ensureOpen();
  // The clipboard is not emptied, so each paste adds another copy; the first paste fixes the deck
  // that later pastes must share.
  std::shared_ptr<SlideData> clip = app_->session_->clipboard;
  if (!clip) throw Failure("The clipboard holds no slide to paste");
  if (deck_ && deck_ != clip->deck) {
    throw Failure("Slides of different presentations cannot be combined in one presentation");
  }
  // Parse now so that a damaged slide or a broken chain to its master fails
  // at the paste, not later at the save.
  // Releasable like the source's slides: a piece of many slides keeps only
  // the last few parsed.
  auto copy = std::make_shared<SlideData>(clip->deck, clip->part, clip->sourceId, true);
  copy->setRaw(clip->rawXml() /* snapshot text */);
  copy->extras = clip->extras;
  copy->pristine = clip->pristine;
  // Parsing and the chain check run before the push_back, so a failed paste leaves slides_
  // unchanged.
  copy->dom();
  copy->cSld();  // a slide without content is no slide to write, however it parses
  const Deck& deck = *copy->deck;
  deck.themeOfMaster(deck.masterOfLayout(deck.layoutOfSlide(copy->part)));
  if (!deck_) deck_ = clip->deck;
  slides_.push_back(std::move(copy));
  return Slide(slides_.back());
}

std::string Presentation::path() const {
  ensureOpen();
  if (file_.empty()) return {};
  // The folder of the file as an absolute path, trailing slashes trimmed but "/" kept; "" for a
  // presentation never saved.
  std::filesystem::path p = std::filesystem::absolute(file_).parent_path();
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

void Presentation::checkSavable(const std::string& fileName) const {
  ensureOpen();
  // The extension is checked before the slides, so a wrong extension is reported even for an empty
  // presentation.
  std::string ext = std::filesystem::path(fileName).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  if (!formatForExtension(ext)) {
    throw Failure("Cannot save \"" + fileName +
                  "\": presentations can be saved as .pptx, .pptm, .ppsx, .ppsm, .potx or .potm only");
  }
  if (!deck_ || slides_.empty()) throw Failure("The presentation holds no slides; there is nothing to save");
}

void Presentation::saveAs(const std::string& fileName) {
  checkSavable(fileName);
  std::vector<std::string> warnings;
  // Warnings and the file name are replaced only after writing returns, so a failed save keeps the
  // old ones.
  writePresentation(*deck_, slides_, fileName, warnings, app_ ? app_->siblings_.get() : nullptr);
  warnings_ = std::move(warnings);
  file_ = fileName;
}

void Presentation::saveAsIn(PieceWriter& writer, const std::string& fileName) {
  checkSavable(fileName);
  // Only a plan is handed to the writer, which writes the piece; no warnings come back from here.
  writer.start(deck_, planPresentation(*deck_, slides_, fileName, app_ ? app_->siblings_.get() : nullptr));
  warnings_.clear();
  file_ = fileName;
}

void Presentation::close() {
  ensureOpen();
  closed_ = true;
  slides_.clear();
  deck_.reset();
  if (app_) app_->forget(this);
}

// ---------------------------------------------------------------- Application

Application::Application(std::shared_ptr<Session> shared)
    : session_(shared ? std::move(shared) : std::make_shared<Session>()) {}
Application::~Application() = default;

Presentation& Application::open(const std::string& fileName) {
  if (quit_) throw Failure("The presentation application has quit");
  // Each slide gets a releasable SlideData sharing the Deck, and the Deck shares this
  // Application's Session, clipboard included.
  std::shared_ptr<Deck> deck = Deck::open(fileName);
  deck->session = session_;
  std::unique_ptr<Presentation> p(new Presentation(this));
  p->deck_ = deck;
  p->file_ = fileName;
  p->slides_.reserve(deck->slides.size());
  for (const auto& s : deck->slides) p->slides_.push_back(std::make_shared<SlideData>(deck, s.part, s.id, true));
  presentations_.push_back(std::move(p));
  return *presentations_.back();
}

Presentation& Application::add() {
  if (quit_) throw Failure("The presentation application has quit");
  presentations_.emplace_back(new Presentation(this));
  return *presentations_.back();
}

Presentation& Application::activePresentation() {
  // The most recently opened or added presentation that is still open.
  for (auto it = presentations_.rbegin(); it != presentations_.rend(); ++it) {
    if (!(*it)->closed_) return **it;
  }
  throw Failure("No presentation is open");
}

std::size_t Application::presentationCount() const {
  return static_cast<std::size_t>(
      std::count_if(presentations_.begin(), presentations_.end(), [](const auto& p) { return !p->closed_; }));
}

// Closed husks are dropped from the front only while more than 64 are kept, and only up to the
// first one still open: of 70 entries whose first 3 are closed, 3 go.
void Application::forget(Presentation*) {
  // Closed presentations stay as husks so that references held by a caller
  // fail cleanly instead of dangling; drop the leading ones to bound memory.
  while (presentations_.size() > 64 && presentations_.front()->closed_) presentations_.erase(presentations_.begin());
}

// Closes each open presentation directly, without forget, so all entries remain; open and add
// throw from then on.
void Application::quit() {
  for (auto& p : presentations_) {
    if (!p->closed_) {
      p->closed_ = true;
      p->slides_.clear();
      p->deck_.reset();
    }
  }
  quit_ = true;
}

}  // namespace orvanta::engine
