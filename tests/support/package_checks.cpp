/*
 * Opens presentation packages through opc::Package and reports, as readable strings, what is wrong
 * with a package or how it differs from another. checkPackage runs the validity rules in one pass:
 * content types, then a breadth-first walk of relationships from the package root that also
 * records which parts refer to which. It goes on to relationship ids in XML, the presentation
 * part's lists and ids, sections, layouts, notes, comments and extended properties. summarize
 * gathers a few facts for assertions, compareSlide follows one slide's relationship graph in two
 * packages side by side, and zipEntries reads each entry's stored bytes with libzip without
 * inflating them.
 */
#include "package_checks.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "application.h"
#include "opc_package.h"
#include "package_format.h"
#include "xml_util.h"

namespace orvanta::testing {

namespace {

using opc::Package;
constexpr std::string_view kP = opc::ns::kPresentationML;
constexpr std::string_view kR = opc::ns::kRelationships;
constexpr std::string_view kP14 = opc::ns::kP14;
// Hyperlink action values: a slide jump must match exactly, a jump into another presentation only
// by prefix.
constexpr std::string_view kSlideJump = "ppaction://hlinksldjump";
constexpr std::string_view kPresentationJump = "ppaction://hlinkpres";

// Any content type ending in xml counts as XML, such as application/xml or a +xml type; an empty
// or shorter type does not.
bool isXml(const opc::PartInfo& p) {
  const std::string& ct = p.contentType;
  return ct.size() >= 3 && (ct.compare(ct.size() - 3, 3, "xml") == 0);
}

// Resolved part names of the slides in sldIdLst order; an entry whose relationship id is not found
// keeps its position as an empty string, so the count equals the number of sldId elements.
std::vector<std::string> slidePartsInOrder(const Package& pkg, const std::string& main) {
  pugi::xml_document doc;
  xml::parse(doc, pkg.readXml(main), main);
  std::vector<std::string> out;
  for (pugi::xml_node s = xml::child(xml::child(doc.document_element(), kP, "sldIdLst"), kP, "sldId"); s;
       s = s.next_sibling()) {
    const opc::Relationship* r = pkg.relationship(main, xml::attribute(s, kR, "id").value());
    out.push_back(r ? r->resolved : std::string());
  }
  return out;
}

// Resolved target of the first officeDocument relationship of the package root; empty when there
// is none.
std::string mainPartOf(const Package& pkg) {
  for (const auto& r : pkg.relationships("")) {
    if (r.type == opc::reltype::kOfficeDocument) return r.resolved;
  }
  return {};
}

}  // namespace

// Collects every problem instead of stopping at the first, so an empty result means valid. A
// package that cannot be opened, or has no main part, yields only that one problem. Any exception
// during the checks ends the remaining checks and adds a final "check failed" entry.
std::vector<std::string> checkPackage(const std::string& path) {
  std::vector<std::string> problems;
  auto problem = [&](std::string s) { problems.push_back(std::move(s)); };
  std::shared_ptr<Package> pkg;
  try {
    pkg = Package::open(path);
  } catch (const std::exception& e) {
    return {std::string("cannot open: ") + e.what()};
  }
  try {
    // Content types.
    for (const auto& p : pkg->parts()) {
      // The content types part itself needs no content type.
      if (p.name == "/[Content_Types].xml") continue;
      if (p.contentType.empty()) problem("no content type for " + p.name);
      if (opc::extensionOf(p.name) == "rels" &&
          p.contentType != "application/vnd.openxmlformats-package.relationships+xml") {
        problem("wrong content type for " + p.name);
      }
    }
    // Reachability and relationship targets.
    std::string main = mainPartOf(*pkg);
    if (main.empty() || !pkg->find(main)) return {"no main part"};
    // The format is chosen by the file extension without its dot; a path with no extension makes
    // substr(1) throw, which ends as a check failure.
    std::string ext = std::filesystem::path(path).extension().string().substr(1);
    const engine::PackageFormat* format = engine::formatForExtension(ext);
    // An unknown extension is also reported as a mismatch, and leaves format null so the macro
    // check below is skipped.
    if (!format || pkg->find(main)->contentType != format->mainContentType) {
      problem("main part content type " + pkg->find(main)->contentType + " does not match ." + ext);
    }
    // Parts that count as reached without being a relationship target: the content types part here
    // and the root relationships part after the walk. Names are case-folded because part names in
    // a package compare without regard to case.
    std::set<std::string> reached{opc::foldCase("/[Content_Types].xml")};
    std::map<std::string, std::set<std::string>> referrers;  // folded target -> referring parts
    // Breadth-first walk from the empty name, which stands for the package itself; visited holds
    // unfolded names and keeps each part from being queued twice.
    std::deque<std::string> queue{""};
    std::set<std::string> visited{""};
    while (!queue.empty()) {
      std::string part = queue.front();
      queue.pop_front();
      // A visited part's own relationships part counts as reached, since the walk reads it to
      // follow the links.
      if (!part.empty()) reached.insert(opc::foldCase(opc::relsPartNameFor(part)));
      for (const auto& r : pkg->relationships(part)) {
        // External and other non-part targets are neither followed nor required to exist.
        if (!r.pointsToPart()) continue;
        // A target above the root is reported but still followed if it resolves to an existing
        // part.
        if (r.climbsAboveRoot) {
          problem((part.empty() ? std::string("package") : part) + " has a target above the root: " + r.target);
        }
        const opc::PartInfo* t = pkg->find(r.resolved);
        if (!t) {
          problem((part.empty() ? std::string("package") : part) + " points to missing " + r.resolved);
          continue;
        }
        // Every referring part is recorded per target, the package root as the empty name, for the
        // sharing check below.
        referrers[opc::foldCase(t->name)].insert(part);
        reached.insert(opc::foldCase(t->name));
        if (visited.insert(t->name).second) queue.push_back(t->name);
      }
    }
    reached.insert(opc::foldCase("/_rels/.rels"));
    for (const auto& p : pkg->parts()) {
      // Any part the walk did not reach is reported, such as a leftover image that no relationship
      // names.
      if (!reached.count(opc::foldCase(p.name))) problem("unreachable part " + p.name);
    }
    // Relationship ids used by XML parts.
    for (const auto& p : pkg->parts()) {
      // Only XML parts other than relationships and content types are scanned.
      if (!isXml(p) || opc::extensionOf(p.name) == "rels" || p.name == "/[Content_Types].xml") continue;
      pugi::xml_document doc;
      xml::parse(doc, pkg->read(p, 1u << 28), p.name);
      xml::walkInScope(doc.document_element(), [&](pugi::xml_node n, const xml::NamespaceScope& scope) {
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
          // Only prefixed attributes with a non-empty value whose prefix resolves, in this
          // element's scope, to the relationships namespace count as relationship ids, so r:id,
          // r:embed and the like are checked under any prefix.
          if (!a.value()[0] || !std::strchr(a.name(), ':') || scope.namespaceOfAttribute(a) != kR) continue;
          if (!pkg->relationship(p.name, a.value())) {
            problem(p.name + " uses undefined relationship id " + a.value());
          }
        }
        // A jump to a slide names a slide of the package; a jump into
        // another presentation names that presentation's file.
        const std::string_view action = n.attribute("action").value();
        // A slide jump must name a slide relationship, and a presentation jump, whose action may
        // carry more text after the prefix, must name an external one.
        const bool slideJump = action == kSlideJump, presentationJump = action.rfind(kPresentationJump, 0) == 0;
        if (slideJump || presentationJump) {
          const opc::Relationship* r = pkg->relationship(p.name, xml::attribute(n, kR, "id").value());
          if (!r || (slideJump && r->type != opc::reltype::kSlide) || (presentationJump && !r->external)) {
            problem(p.name + ": a link with the action " + std::string(action) + " names no fitting relationship");
          }
        }
        // Returning true continues the walk into children.
        return true;
      });
    }
    // Parts that one slide must not share with another.
    for (const auto& [target, from] : referrers) {
      const opc::PartInfo* t = pkg->find(target);
      const std::string& ct = t->contentType;
      bool owned = ct.find("drawingml.chart+") != std::string::npos || ct.find("notesSlide") != std::string::npos ||
                   target.rfind("/ppt/embeddings/", 0) == 0;
      if (owned && from.size() > 1) problem(t->name + " is shared by " + std::to_string(from.size()) + " parts");
    }

    // The presentation part.
    pugi::xml_document pres;
    xml::parse(pres, pkg->readXml(main), main);
    pugi::xml_node root = pres.document_element();
    // Known children of the presentation in schema order; unknown elements are ignored, and each
    // known one must not come before one already seen. With extLst (index 14) followed by sldSz
    // (index 4), sldSz is reported.
    static const std::vector<std::string> order = {
        "sldMasterIdLst", "notesMasterIdLst", "handoutMasterIdLst", "sldIdLst",       "sldSz",
        "notesSz",        "smartTags",        "embeddedFontLst",    "custShowLst",    "photoAlbum",
        "custDataLst",    "kinsoku",          "defaultTextStyle",   "modifyVerifier", "extLst"};
    int last = -1;
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element) continue;
      auto it = std::find(order.begin(), order.end(), std::string(xml::localName(c)));
      if (it == order.end()) continue;
      int idx = static_cast<int>(it - order.begin());
      if (idx < last) problem(std::string("presentation.xml: ") + c.name() + " out of schema order");
      last = std::max(last, idx);
    }
    std::set<std::uint64_t> slideIds;
    std::vector<std::string> slides;
    for (pugi::xml_node s = xml::child(xml::child(root, kP, "sldIdLst"), kP, "sldId"); s; s = s.next_sibling()) {
      std::uint64_t id = s.attribute("id").as_ullong();
      // Slide ids must lie in 256 to 2147483647 and be unique; the range test short-circuits, so
      // an out-of-range id never enters slideIds and sections naming it are reported too.
      if (id < 256 || id > 2147483647ull || !slideIds.insert(id).second) problem("bad slide id " + std::to_string(id));
      const opc::Relationship* r = pkg->relationship(main, xml::attribute(s, kR, "id").value());
      if (!r || r->type != opc::reltype::kSlide) {
        problem("slide list entry without a slide relationship");
        continue;
      }
      // Only entries with a slide relationship enter slides, which the per-slide checks and the
      // app.xml count use.
      slides.push_back(r->resolved);
    }
    for (size_t i = 0; i < slides.size(); ++i) {
      // The n-th listed slide must be stored exactly as /ppt/slides/slide<n>.xml, compared with
      // case.
      if (slides[i] != "/ppt/slides/slide" + std::to_string(i + 1) + ".xml") {
        problem("slide " + std::to_string(i + 1) + " is stored as " + slides[i]);
      }
    }
    std::set<std::uint64_t> masterIds;
    for (pugi::xml_node m = xml::child(xml::child(root, kP, "sldMasterIdLst"), kP, "sldMasterId"); m;
         m = m.next_sibling()) {
      std::uint64_t id = m.attribute("id").as_ullong();
      // Master ids start at 2147483648 and share one uniqueness set with the layout ids of every
      // master, so a layout reusing a master's id is reported.
      if (id < 2147483648ull || !masterIds.insert(id).second) problem("bad master id " + std::to_string(id));
      const opc::Relationship* r = pkg->relationship(main, xml::attribute(m, kR, "id").value());
      // A master entry without a relationship is not read further.
      if (!r) continue;
      pugi::xml_document md;
      xml::parse(md, pkg->readXml(r->resolved), r->resolved);
      for (pugi::xml_node l = xml::child(xml::child(md.document_element(), kP, "sldLayoutIdLst"), kP, "sldLayoutId"); l;
           l = l.next_sibling()) {
        std::uint64_t lid = l.attribute("id").as_ullong();
        if (lid < 2147483648ull || !masterIds.insert(lid).second) problem("bad layout id " + std::to_string(lid));
      }
    }
    // Sections name only slides of this presentation, and none is empty.
    if (pugi::xml_node extList = xml::child(root, kP, "extLst")) {
      // Searches the whole extLst for p14:section elements, whichever extension holds them.
      xml::walk(extList, [&](pugi::xml_node n) {
        if (xml::is(n, kP14, "section")) {
          int count = 0;
          for (pugi::xml_node s = xml::child(xml::child(n, kP14, "sldIdLst"), kP14, "sldId"); s; s = s.next_sibling()) {
            ++count;
            if (!slideIds.count(s.attribute("id").as_ullong())) problem("section names a slide id not in the list");
          }
          if (count == 0) problem(std::string("empty section ") + n.attribute("name").value());
          // Returning false keeps the walk out of a section, whose slide list was already counted.
          return false;
        }
        return true;
      });
    }
    // Each slide has one layout; notes pages have their master and point back.
    for (const auto& s : slides) {
      // Counts layout relationships; each slide needs exactly one.
      int layouts = 0;
      for (const auto& r : pkg->relationships(s)) {
        if (r.type == opc::reltype::kSlideLayout) ++layouts;
        if (r.type == opc::reltype::kNotesSlide) {
          bool master = false, back = false;
          for (const auto& nr : pkg->relationships(r.resolved)) {
            // The notes master only has to exist, while the back link must resolve to this very
            // slide, compared case-folded.
            master = master || (nr.type == opc::reltype::kNotesMaster && pkg->find(nr.resolved));
            back = back || (nr.type == opc::reltype::kSlide && opc::foldCase(nr.resolved) == opc::foldCase(s));
          }
          if (!master) problem(r.resolved + " has no notes master");
          if (!back) problem(r.resolved + " does not point back to " + s);
        }
      }
      if (layouts != 1) problem(s + " has " + std::to_string(layouts) + " layouts");
    }
    // Comments keep their authors.
    bool legacyComments = false, modernComments = false, legacyAuthors = false, modernAuthors = false, vba = false;
    // Presence flags by content type anywhere in the package: legacy comments need a comment
    // authors part, modern comments an authors part.
    for (const auto& p : pkg->parts()) {
      legacyComments |= p.contentType == "application/vnd.openxmlformats-officedocument.presentationml.comments+xml";
      legacyAuthors |=
          p.contentType == "application/vnd.openxmlformats-officedocument.presentationml.commentAuthors+xml";
      modernComments |= p.contentType == "application/vnd.ms-powerpoint.comments+xml";
      modernAuthors |= p.contentType == "application/vnd.ms-powerpoint.authors+xml";
      vba |= p.contentType == "application/vnd.ms-office.vbaProject";
    }
    if (legacyComments && !legacyAuthors) problem("comments without their author list");
    if (modernComments && !modernAuthors) problem("modern comments without their authors part");
    // Checked only when the extension named a known format.
    if (vba && format && !format->macroEnabled) problem("a macro project in a macro-free format");
    // Extended properties tell the truth about the slide count, whatever
    // relationship leads to them.
    for (const auto& part : pkg->parts()) {
      // Every extended properties part is checked, found by content type rather than by following
      // the root relationship.
      if (part.contentType != opc::contenttype::kExtendedProperties) continue;
      pugi::xml_document app;
      xml::parse(app, pkg->readXml(part.name), part.name);
      for (pugi::xml_node c = app.document_element().first_child(); c; c = c.next_sibling()) {
        // Compared with the listed slides that have slide relationships; a non-numeric Slides text
        // reads as 0 and is reported unless that count is 0.
        if (xml::localName(c) == "Slides" && c.text().as_int() != static_cast<int>(slides.size())) {
          problem("app.xml says " + std::string(c.text().get()) + " slides");
        }
      }
    }
  } catch (const std::exception& e) {
    problem(std::string("check failed: ") + e.what());
  }
  return problems;
}

// Facts for simple assertions; unlike checkPackage it lets exceptions from opening or parsing
// propagate. slides counts every sldId entry, resolved or not, and sizes are the raw attribute
// strings joined with x, such as 9144000x6858000 for writeDeck's default slide size.
PackageSummary summarize(const std::string& path) {
  PackageSummary s;
  auto pkg = Package::open(path);
  std::string main = mainPartOf(*pkg);
  s.mainContentType = pkg->find(main)->contentType;
  s.slides = static_cast<int>(slidePartsInOrder(*pkg, main).size());
  pugi::xml_document pres;
  xml::parse(pres, pkg->readXml(main), main);
  pugi::xml_node sz = xml::child(pres.document_element(), kP, "sldSz");
  pugi::xml_node nsz = xml::child(pres.document_element(), kP, "notesSz");
  s.slideSize = std::string(sz.attribute("cx").value()) + "x" + sz.attribute("cy").value();
  s.notesSize = std::string(nsz.attribute("cx").value()) + "x" + nsz.attribute("cy").value();
  for (pugi::xml_node m = xml::child(xml::child(pres.document_element(), kP, "sldMasterIdLst"), kP, "sldMasterId"); m;
       m = m.next_sibling()) {
    ++s.masters;
  }
  for (const auto& p : pkg->parts()) {
    s.partNames.push_back(p.name);
    s.hasVba |= p.contentType == "application/vnd.ms-office.vbaProject";
  }
  return s;
}

namespace {

// Serialized element without hyperlinks that jump to slides (of the
// presentation or, in a piece, of a sibling piece), and without the layout
// id list of a master (ids may be renumbered).
std::string normalized(const Package& pkg, const std::string& part, const std::string& bytes) {
  pugi::xml_document doc;
  xml::parse(doc, bytes, part);
  // Nodes are collected during the walk and removed after it, so the walk never steps through a
  // detached node.
  std::vector<pugi::xml_node> doomed;
  xml::walk(doc.document_element(), [&](pugi::xml_node n) {
    std::string_view l = xml::localName(n);
    if (l == "sldLayoutIdLst") {
      doomed.push_back(n);
      return false;
    }
    if (l == "hlinkClick" || l == "hlinkMouseOver" || l == "hlinkHover") {
      pugi::xml_attribute id = xml::attribute(n, kR, "id");
      const opc::Relationship* r = id ? pkg.relationship(part, id.value()) : nullptr;
      const bool intoPresentation = std::string_view(n.attribute("action").value()).rfind(kPresentationJump, 0) == 0;
      // Only hyperlinks whose relationship exists and is a slide, or is external for a
      // presentation jump, are dropped; other hyperlinks stay and must match.
      if (r && (r->type == opc::reltype::kSlide || (intoPresentation && r->external))) doomed.push_back(n);
    }
    return true;
  });
  for (auto n : doomed) n.parent().remove_child(n);
  return xml::serialize(doc);
}

}  // namespace

// Compares slide sourceIndex of the source with slide pieceIndex of the piece, both counted from
// 1, then every part reached from them through relationships with matching ids. Each pair of parts
// must be byte-identical, or, for XML parts, equal after normalized; relationships to slides are
// skipped. Returns one message per difference, or only the range message when an index is out of
// range.
std::vector<std::string> compareSlide(const std::string& sourcePath, int sourceIndex, const std::string& piecePath,
                                      int pieceIndex) {
  std::vector<std::string> problems;
  auto src = Package::open(sourcePath);
  auto dst = Package::open(piecePath);
  auto srcSlides = slidePartsInOrder(*src, mainPartOf(*src));
  auto dstSlides = slidePartsInOrder(*dst, mainPartOf(*dst));
  if (sourceIndex < 1 || sourceIndex > static_cast<int>(srcSlides.size()) || pieceIndex < 1 ||
      pieceIndex > static_cast<int>(dstSlides.size())) {
    return {"slide index out of range"};
  }
  std::set<std::pair<std::string, std::string>> seen;
  std::deque<std::pair<std::string, std::string>> queue{
      {srcSlides[static_cast<size_t>(sourceIndex - 1)], dstSlides[static_cast<size_t>(pieceIndex - 1)]}};
  while (!queue.empty()) {
    auto [a, b] = queue.front();
    queue.pop_front();
    // A pair already compared is skipped, which also ends cycles such as layout to master and
    // back.
    if (!seen.insert({a, b}).second) continue;
    const opc::PartInfo* pa = src->find(a);
    const opc::PartInfo* pb = dst->find(b);
    if (!pa || !pb) {
      // Names the side that is missing: the piece part when the source part exists, otherwise the
      // source part.
      problems.push_back("missing " + (pa ? b : a));
      continue;
    }
    std::string ba = src->read(*pa, 1u << 28), bb = dst->read(*pb, 1u << 28);
    if (ba != bb) {
      // Differing bytes can still match as XML once slide jumps and layout id lists are stripped;
      // non-XML parts must be identical.
      bool same = isXml(*pa) && isXml(*pb) && normalized(*src, a, ba) == normalized(*dst, b, bb);
      if (!same) problems.push_back("content of " + b + " differs from " + a);
    }
    for (const auto& r : src->relationships(a)) {
      if (r.type == opc::reltype::kSlide) continue;  // checked by the validity rules
      // The piece must keep each relationship under the same id and type.
      const opc::Relationship* o = dst->relationship(b, r.id);
      if (!o || o->type != r.type) {
        problems.push_back(b + " lost relationship " + r.id + " (" + r.type + ")");
        continue;
      }
      // Targets that are not parts are compared as written text.
      if (!r.pointsToPart()) {
        if (o->target != r.target) problems.push_back(b + ": " + r.id + " target changed");
        continue;
      }
      // Part targets are compared later as a pair, source resolved against piece resolved.
      queue.emplace_back(r.resolved, o->resolved);
    }
  }
  return problems;
}

// Lists entries in archive index order with name, compression method and stored, still compressed
// bytes read through ZIP_FL_COMPRESSED. Any failure to stat, open or fully read an entry discards
// the archive and throws runtime_error.
std::vector<ZipEntry> zipEntries(const std::string& path) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) throw std::runtime_error("cannot open " + path);
  std::vector<ZipEntry> entries;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(n); ++i) {
    zip_stat_t st;
    zip_file_t* f = zip_stat_index(z, i, 0, &st) == 0 ? zip_fopen_index(z, i, ZIP_FL_COMPRESSED) : nullptr;
    if (!f) {
      zip_discard(z);
      throw std::runtime_error("cannot read entry " + std::to_string(i) + " of " + path);
    }
    ZipEntry e{st.name, st.comp_method, std::string(static_cast<size_t>(st.comp_size), '\0')};
    // A zero-length stored entry is not read at all and counts as a complete read.
    const zip_int64_t got = e.stored.empty() ? 0 : zip_fread(f, e.stored.data(), e.stored.size());
    zip_fclose(f);
    if (got != static_cast<zip_int64_t>(e.stored.size())) {
      zip_discard(z);
      throw std::runtime_error("short read in " + path);
    }
    entries.push_back(std::move(e));
  }
  zip_discard(z);
  return entries;
}

}  // namespace orvanta::testing
