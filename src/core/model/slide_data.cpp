// One slide's text, read, parsed and let go of as the deck's memory allows.

#include "slide_data.h"

#include <QByteArray>
#include <cstring>
#include <utility>

#include "error_trap.h"
#include "xml_util.h"

namespace orvanta::engine {

namespace {

constexpr std::string_view kP = opc::ns::kPresentationML;

// pugixml keeps a copy of the text and a node of some 40 to 70 bytes for
// each element, attribute and text.
std::uint64_t parseSlide(pugi::xml_document& doc, const std::string& text, const std::string& part) {
  // The estimate is the text's bytes plus 70 for each unit counted by xml::parse, the upper end of
  // the per-node range above. For example, 10000 bytes and a count of 200 give 10000 + 14000 =
  // 24000.
  const std::uint64_t cost = text.size() + xml::parse(doc, text, part) * 70;
  // Any root other than p:sld is rejected, so callers may assume a slide document.
  if (!xml::is(doc.document_element(), kP, "sld")) {
    throw Failure(FailureKind::Damaged, "The presentation is damaged: " + part + " is not a slide");
  }
  return cost;
}

void parseSlideInPlace(pugi::xml_document& doc, std::string& text, const std::string& part) {
  xml::parseInPlace(doc, text, part);
  if (!xml::is(doc.document_element(), kP, "sld")) {
    throw Failure("The presentation is damaged: " + part + " is not a slide");
  }
}

}  // namespace

std::shared_ptr<const SharedSlidePart> Deck::sharedSlidePart(const std::string& part) const {
  // operator[] creates an empty weak entry on first request. The parse is shared while any slide
  // holds it and is parsed again once the last holder lets go; the map entry itself stays.
  std::weak_ptr<const SharedSlidePart>& held = sharedParts_[part];
  if (std::shared_ptr<const SharedSlidePart> alive = held.lock()) return alive;
  auto parsed = std::make_shared<SharedSlidePart>();
  const std::string text = pkg->readXml(part);
  parsed->cost = parseSlide(parsed->doc, text, part);
  held = parsed;
  return parsed;
}

namespace {

// Checks the slide `part` whose text is `text` (parsed in place).
SlideFacts factsOf(std::string& text, const std::string& part) {
  SlideFacts facts;
  // The zoom check is a plain substring search on the raw text, made before that text is handed to
  // the in-place parse. A hit means only that a zoom may be present, which is why mayHoldZoom says
  // "may".
  facts.mentionsZoom = text.find("ZmObj") != std::string::npos;
  pugi::xml_document doc;
  parseSlideInPlace(doc, text, part);
  const pugi::xml_node root = doc.document_element();
  const pugi::xml_node cSld = xml::child(root, kP, "cSld");
  if (!cSld) throw Failure("The presentation is damaged: the slide " + part + " has no content element");
  facts.hasBackground = static_cast<bool>(xml::child(cSld, kP, "bg"));
  const pugi::xml_attribute show = root.attribute("show");
  // No show attribute means shown. show="0" or "false" reads as false, so the slide is hidden.
  facts.hidden = show && !show.as_bool(true);
  facts.links = linkUsesOf(root);
  return facts;
}

// factsOf a slide read on another thread, with what the cut reads of it
// next; only what reads without the package's shared state.
std::optional<SlideCheck> checkDetached(const opc::Package& package, const std::string& part) {
  const opc::PartInfo* info = package.find(part);
  std::string text;
  if (!info || !package.readXmlDetached(*info, text)) return std::nullopt;
  SlideCheck check{factsOf(text, part), {}, {}};
  std::vector<opc::Relationship> rels;
  if (!package.readRelationshipsDetached(part, rels)) return check;
  for (const opc::Relationship& r : rels) {
    if (r.type != opc::reltype::kNotesSlide || !r.pointsToPart()) continue;
    const opc::PartInfo* notes = package.findTarget(r);
    if (!notes) continue;
    if (package.inflatesWholeDetached(*notes)) check.intact.push_back(notes);
    std::vector<opc::Relationship> notesRels;
    if (package.readRelationshipsDetached(notes->name, notesRels)) {
      check.relationships.emplace_back(notes->name, std::move(notesRels));
    }
  }
  check.relationships.emplace_back(part, std::move(rels));
  return check;
}

}  // namespace

// Looks in three places in turn: the memo, then a check made ahead on another thread, then a read
// on this thread. Taking an early check replays on the package what the worker could not record
// itself: the reads of the slide and its intact notes, and the adoption of their relationships.
const SlideFacts& Deck::slideFacts(const std::string& part) const {
  auto known = slideFacts_.find(part);
  if (known != slideFacts_.end()) return known->second;
  if (checkedAhead_) {
    if (std::optional<SlideCheck> early = checkedAhead_->take(part)) {
      pkg->noteRead(pkg->require(part));
      for (const opc::PartInfo* intact : early->intact) pkg->noteRead(*intact);
      for (auto& [of, rels] : early->relationships) pkg->adoptRelationships(of, std::move(rels));
      return slideFacts_.emplace(part, std::move(early->facts)).first->second;
    }
  }
  std::string text = pkg->readXml(part);
  return slideFacts_.emplace(part, factsOf(text, part)).first->second;
}

void Deck::checkSlidesAhead(std::vector<std::string> parts) const {
  // Checks start only once; a later call with other parts is ignored. The lambda holds the package
  // by reference, so the package must outlive checkedAhead_.
  if (checkedAhead_) return;
  const opc::Package& package = *pkg;
  checkedAhead_ = std::make_unique<CheckedAhead<SlideCheck>>(
      std::move(parts), [&package](const std::string& part) { return checkDetached(package, part); });
}

SlideData::~SlideData() {
  // Tells the deck to forget this slide, which view and ownDom reported to it through noteParsed.
  if (releasable_ && deck) deck->forgetSlide(this);
}

std::shared_ptr<SlideData> SlideData::snapshot(bool releasable) const {
  auto copy = std::make_shared<SlideData>(deck, part, sourceId, releasable);
  // An unchanged slide's copy names the same part and so reads the shared parse. A changed one
  // gets its current XML as its own text through setText.
  if (own_) copy->setText(currentXml());
  copy->extras = extras;
  return copy;
}

// A changed slide's text is held in one of three forms: the parsed dom_, the plain text_ (while
// textLoaded_ is set), or packed_, its compressed form. This method unpacks if needed, parses, and
// then drops the text, which the document makes stale.
pugi::xml_document& SlideData::ownDom() const {
  // Reported on every access, parsed or not, before any parse.
  if (releasable_) deck->noteParsed(this);
  if (!dom_) {
    if (!textLoaded_) {
      const QByteArray text =
          qUncompress(QByteArray::fromRawData(packed_.data(), static_cast<qsizetype>(packed_.size())));
      text_.assign(text.constData(), static_cast<size_t>(text.size()));
      // Swapping with an empty string frees the buffer's capacity, which clear() would keep.
      std::string().swap(packed_);
      textLoaded_ = true;
    }
    auto d = std::make_unique<pugi::xml_document>();
    domCost_ = parseSlide(*d, text_, part);
    dom_ = std::move(d);
    std::string().swap(text_);
    textLoaded_ = false;
  }
  return *dom_;
}

const pugi::xml_document& SlideData::view() const {
  if (own_) return ownDom();
  if (releasable_) deck->noteParsed(this);
  if (!shared_) shared_ = deck->sharedSlidePart(part);
  return shared_->doc;
}

pugi::xml_document& SlideData::edit() {
  if (!own_) {
    auto d = std::make_unique<pugi::xml_document>();
    const std::shared_ptr<const SharedSlidePart> from = shared_ ? shared_ : deck->sharedSlidePart(part);
    // Copies the shared parse instead of parsing the text again, and takes over its cost estimate
    // as domCost_.
    d->reset(from->doc);
    domCost_ = from->cost;
    dom_ = std::move(d);
    shared_.reset();
    own_ = true;
    std::string().swap(packed_);
    textLoaded_ = false;
  }
  return ownDom();
}

void SlideData::discardEdit() {
  // The slide reads its source part again through view(). Any shared_ it already held stays.
  own_ = false;
  dom_.reset();
  std::string().swap(text_);
  std::string().swap(packed_);
  textLoaded_ = false;
}

// A changed slide is assumed to possibly hold a zoom, because facts describe only the source part.
bool SlideData::mayHoldZoom() const { return own_ || facts()->mentionsZoom; }

void SlideData::check() const {
  if (own_) {
    // cSld() throws for a slide without content, and the parse behind view() throws for a part
    // that is not a slide.
    cSld();
  } else {
    facts();
  }
}

bool SlideData::hasBackground() const { return own_ ? static_cast<bool>(bg()) : facts()->hasBackground; }

bool SlideData::hidden() const {
  if (!own_) return facts()->hidden;
  const pugi::xml_attribute show = view().document_element().attribute("show");
  return show && !show.as_bool(true);
}

std::string SlideData::currentXml() const {
  // Unchanged slides re-read the part's bytes instead of serializing the shared parse.
  if (!own_) return deck->pkg->readXml(part);
  if (dom_) return xml::serialize(*dom_);
  if (textLoaded_) return text_;
  const QByteArray text = qUncompress(QByteArray::fromRawData(packed_.data(), static_cast<qsizetype>(packed_.size())));
  return std::string(text.constData(), static_cast<size_t>(text.size()));
}

void SlideData::release() const {
  // Only the hold on the shared parse is dropped. That parse itself stays while other slides hold
  // it.
  if (!releasable_) return;
  shared_.reset();
  // Nothing is parsed or unpacked, so the text is already packed or the slide is unchanged.
  if (!dom_ && !textLoaded_) return;
  // Packed: a slide's XML shrinks to a tenth or less, and text made to grow
  // when written out (quotes, '>') shrinks most of all.
  const std::string text = dom_ ? xml::serialize(*dom_) : std::exchange(text_, {});
  dom_.reset();
  // Compression level 1 is qCompress's fastest setting.
  const QByteArray packed = qCompress(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())), 1);
  packed_.assign(packed.constData(), static_cast<size_t>(packed.size()));
  textLoaded_ = false;
}

std::uint64_t SlideData::memoryCost() const {
  // A shared parse is counted in each slide that holds it, so a sum over slides can count one
  // parse several times.
  return text_.size() + packed_.size() + (dom_ ? domCost_ : 0) + (shared_ ? shared_->cost : 0);
}

pugi::xml_node SlideData::cSld() const {
  pugi::xml_node c = xml::child(view().document_element(), kP, "cSld");
  if (!c)
    throw Failure(FailureKind::Damaged, "The presentation is damaged: the slide " + part + " has no content element");
  return c;
}

pugi::xml_node SlideData::spTree() const { return xml::child(cSld(), kP, "spTree"); }
pugi::xml_node SlideData::bg() const { return xml::child(cSld(), kP, "bg"); }

const opc::Relationship* SlideData::rel(std::string_view id) const { return deck->pkg->relationship(part, id); }

std::string SlideData::newRelId() const {
  // Tries rIdOv1, rIdOv2 and so on, skipping ids in the part's relationships and in extras. For
  // example, if rIdOv1 is taken by an extra, the result is rIdOv2.
  for (int n = 1;; ++n) {
    std::string id = "rIdOv" + std::to_string(n);
    bool taken = rel(id) != nullptr;
    for (const auto& e : extras) taken = taken || e.relId == id;
    if (!taken) return id;
  }
}

}  // namespace orvanta::engine
