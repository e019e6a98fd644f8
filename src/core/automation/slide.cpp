// A slide as the cutter sees it: copied, pasted, its design, colour scheme
// and background.

#include "slide.h"

#include "error_trap.h"
#include "session.h"
#include "slide_data.h"
#include "xml_util.h"

namespace orvanta::engine {

namespace {

constexpr std::string_view kP = opc::ns::kPresentationML;
constexpr std::string_view kA = opc::ns::kDrawingML;
constexpr std::string_view kR = opc::ns::kRelationships;

}  // namespace

void Slide::copy() const {
  // A copy that fails must not leave the previous slide to be pasted in
  // this one's place.
  std::shared_ptr<Session> session = Session::of(*d_->deck);
  session->clipboard.reset();
  session->clipboard = d_->snapshot(false);
}

// A slide's design and colour scheme are those of its layout's master, and
// a pasted slide is its source's part: while neither has been changed the
// two are the same by identity, and nothing needs to be looked up.
Design Slide::design() const { return Design{d_->deck, d_->part}; }

namespace {

std::string masterOf(const Design& d) { return d.deck->masterOfLayout(d.deck->layoutOfSlide(d.slidePart)); }

std::string mapOverrideOf(const SlideData& s) {
  pugi::xml_node ovr = xml::child(s.view().document_element(), kP, "clrMapOvr");
  return ovr ? xml::serialize(ovr) : std::string();
}

}  // namespace

void Slide::setDesign(const Design& d) {
  if (d.deck == d_->deck && (d.slidePart == d_->part || masterOf(d) == masterOf(design()))) return;
  throw Failure("A slide can keep only the design it was made with; designs of other presentations cannot be applied");
}

ColorScheme Slide::colorScheme() const { return ColorScheme{d_}; }

void Slide::setColorScheme(const ColorScheme& c) {
  const SlideData& from = *c.slide;
  if (from.deck == d_->deck) {
    if (from.part == d_->part && from.pristine() && d_->pristine()) return;
    const Deck& deck = *d_->deck;
    if (deck.themeOfMaster(masterOf(Design{from.deck, from.part})) == deck.themeOfMaster(masterOf(design())) &&
        mapOverrideOf(from) == mapOverrideOf(*d_)) {
      return;
    }
  }
  throw Failure("A slide can keep only the colour scheme of its own design; other colour schemes cannot be applied");
}

bool Slide::followMasterBackground() const { return !d_->hasBackground(); }

namespace {

// The background a slide inherits: its layout's, else its master's.
pugi::xml_node inheritedBackground(const SlideData& s, pugi::xml_document& holder, std::string& ownerPart) {
  const Deck& deck = *s.deck;
  std::string layout = deck.layoutOfSlide(s.part);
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
  if (follow) {
    if (d_->bg()) {
      d_->edit();
      d_->cSld().remove_child(d_->bg());
    }
    return;
  }
  if (d_->bg()) return;
  // Becoming independent of the master: the slide takes a copy of the
  // background it showed until now, so nothing changes on screen.
  pugi::xml_document holder;
  std::string owner;
  pugi::xml_node inherited = inheritedBackground(*d_, holder, owner);
  bool embedsPicture = false;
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
  d_->edit();
  pugi::xml_node cSld = d_->cSld();
  std::string p = xml::prefixFor(cSld, kP, "p");
  std::string a = xml::prefixFor(cSld, kA, "a");
  pugi::xml_node nbg = cSld.prepend_child(xml::qualified(p, "bg").c_str());
  if (!inherited) {
    pugi::xml_node ref = nbg.append_child(xml::qualified(p, "bgRef").c_str());
    ref.append_attribute("idx").set_value(kThemeBackgroundIdxBase + 1);  // the theme's first background
    ref.append_child(xml::qualified(a, "schemeClr").c_str()).append_attribute("val").set_value("bg1");
    return;
  }
  // Re-create under the slide's own prefixes by copying node for node;
  // prefixes of the inherited part may differ from the slide's.
  for (pugi::xml_node c = inherited.first_child(); c; c = c.next_sibling()) nbg.append_copy(c);
  for (pugi::xml_attribute at = holder.document_element().first_attribute(); at; at = at.next_attribute()) {
    std::string_view name = at.name();
    if (name.substr(0, 6) == "xmlns:" && xml::lookupNamespace(nbg, name.substr(6)) != at.value()) {
      nbg.append_attribute(at.name()).set_value(at.value());
    }
  }
}

namespace {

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

int Slide::shapesCount() const {
  int n = 0;
  for (pugi::xml_node c = d_->spTree().first_child(); c; c = c.next_sibling()) {
    if (isShapeElement(c)) ++n;
  }
  return n;
}

void Slide::setAllShapesVisible(bool visible) {
  if (!d_->spTree()) throw Failure("The slide has no shapes");
  d_->edit();
  pugi::xml_node tree = d_->spTree();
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
}

bool Slide::displayMasterShapes() const {
  pugi::xml_attribute a = d_->view().document_element().attribute("showMasterSp");
  return !a || a.as_bool(true);
}

void Slide::setDisplayMasterShapes(bool display) {
  if (display == displayMasterShapes()) return;
  pugi::xml_node root = d_->edit().document_element();
  if (display) {
    root.remove_attribute("showMasterSp");
  } else {
    pugi::xml_attribute a = root.attribute("showMasterSp");
    if (!a) a = root.append_attribute("showMasterSp");
    a.set_value("0");
  }
}

bool Slide::showsBackgroundOf(const Slide& source) const {
  const SlideData& mine = *d_;
  const SlideData& theirs = *source.d_;
  // Pictures embedded since the paste would give the same text another meaning.
  if (mine.deck != theirs.deck || mine.part != theirs.part || !mine.extras.empty()) return false;
  // Both still the part itself: the same background, by identity.
  if (mine.pristine() && theirs.pristine()) return mine.hasBackground();
  pugi::xml_node a = mine.bg();
  pugi::xml_node b = theirs.bg();
  return a && b && xml::serialize(a) == xml::serialize(b);
}

std::int32_t Slide::slideId() const { return static_cast<std::int32_t>(d_->sourceId); }

void Slide::exportPicture(const std::string& path, const std::string& filterName) const {
  if (opc::foldCase(filterName) != "png") {
    throw Failure(FailureKind::Other, "Slides can be exported as PNG pictures only, not as \"" + filterName + "\"");
  }
  renderSlideBackground(*d_, path, *Session::of(*d_->deck));
}

}  // namespace orvanta::engine
