// A source presentation read once per cut.

#include "deck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "error_trap.h"
#include "slide_data.h"
#include "xml_util.h"

namespace orvanta::engine {

namespace {

// The names in these messages come from the file, not from the engine.
[[noreturn]] void throwDamaged(const std::string& what) {
  // Every damaged-file failure goes through here, so each one carries the same prefix and
  // FailureKind::Damaged.
  throw Failure(FailureKind::Damaged, "The presentation is damaged: " + what);
}

// Short aliases for the namespace URIs that the xml::is and xml::child look-ups below match
// against.
constexpr std::string_view kP = opc::ns::kPresentationML;
constexpr std::string_view kA = opc::ns::kDrawingML;
constexpr std::string_view kR = opc::ns::kRelationships;

// Slide sides the office suite accepts: 1 to 56 inches.
constexpr std::int64_t kEmuPerInch = 914400;
// The clamp bounds in EMU run from 914400 to 51206400; a declared cx of 0 becomes 914400, and one
// of 100 inches becomes 51206400.
constexpr std::int64_t kSmallestSlideSide = 1 * kEmuPerInch;
constexpr std::int64_t kLargestSlideSide = 56 * kEmuPerInch;

// Rises in the constructor and falls in the destructor, so liveCount() gives the decks alive right
// now.
std::atomic<std::size_t> g_liveDecks{0};
std::atomic<std::uint64_t> g_deckSerials{0};

// Device and inode together pick out one file whatever path reached it, so a rename over the path
// shows up as a different pair.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The file at `path` opened for reading, as long as it is the file that
// `before` describes; -1 otherwise.
int holdFile(const std::string& path, const struct stat& before) {
  // O_CLOEXEC keeps the held descriptor out of any child process the engine starts.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat now {};
  // If open fails, fd is already -1 and is returned as it is; if fstat fails or finds another
  // file, the descriptor is closed so nothing leaks.
  if (fd >= 0 && (::fstat(fd, &now) != 0 || !sameFile(now, before))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// The serial is pre-incremented, so the first deck gets 1 and no deck ever has the default 0.
Deck::Deck() : serial_(++g_deckSerials) { ++g_liveDecks; }
Deck::~Deck() {
  // Its thread reads the package: it stops before anything goes.
  checkedAhead_.reset();
  if (heldFile_ >= 0) ::close(heldFile_);
  --g_liveDecks;
}
std::size_t Deck::liveCount() { return g_liveDecks.load(); }

std::string Deck::reopenablePath() const {
  // With no held descriptor, the package's own path is the only name there is.
  if (heldFile_ < 0) return pkg->path();
  // A /proc/self/fd name opens the held descriptor's file even after the path is renamed; where
  // access() fails, as without /proc, the plain path is used instead.
  const std::string name = "/proc/self/fd/" + std::to_string(heldFile_);
  return ::access(name.c_str(), R_OK) == 0 ? name : pkg->path();
}

std::shared_ptr<Deck> Deck::open(const std::string& path) {
  auto deck = std::make_shared<Deck>();
  // The file is held open only once the package has found it to be a
  // regular file (a named pipe is never opened), and only if it is still the
  // file the package opened: the same file before and after.
  struct stat before {};
  // The stat runs before Package::open so that holdFile can check that the file opened afterwards
  // is the same one; if the stat fails, no file is held.
  const bool stated = ::stat(path.c_str(), &before) == 0;
  deck->pkg = opc::Package::open(path);
  if (stated) deck->heldFile_ = holdFile(path, before);
  const opc::Package& pkg = *deck->pkg;
  // Every relationship is scanned, so a Strict document relationship fails the open even when it
  // comes after the main part has been found.
  for (const auto& r : pkg.relationships("")) {
    if (r.type == opc::reltype::kStrictOfficeDocument) {
      throw Failure(
          "This presentation is saved in the Strict Open XML format, which cannot be split; save it "
          "as a PowerPoint Presentation (.pptx) first");
    }
    // Only the first office-document relationship that points to a part is taken; any later one is
    // ignored.
    if (r.type == opc::reltype::kOfficeDocument && r.pointsToPart() && deck->mainPart.empty()) {
      if (!r.unusable.empty()) {
        throwDamaged("its main part is named by an unusable target (" + r.unusable + ")");
      }
      deck->mainPart = r.resolved;
    }
  }
  if (deck->mainPart.empty()) {
    throw Failure(FailureKind::NotAPresentation, "This zip file is not a presentation: it has no main document part");
  }
  const opc::PartInfo* main = pkg.find(deck->mainPart);
  if (!main) throwDamaged("its main part " + deck->mainPart + " is missing");
  // The name stored in the package's entry replaces the relationship's resolved name, so later
  // look-ups use the entry's spelling.
  deck->mainPart = main->name;
  // A null format means the content type is not a known presentation type; the checks below only
  // choose a clearer message.
  deck->format = formatForContentType(main->contentType);
  if (!deck->format) {
    const std::string& ct = main->contentType;
    if (ct.find("wordprocessingml") != std::string::npos || ct.find("ms-word") != std::string::npos) {
      throw Failure(FailureKind::NotAPresentation,
                    "This is a Word document, not a presentation; only presentations can be split");
    }
    if (ct.find("spreadsheetml") != std::string::npos || ct.find("ms-excel") != std::string::npos) {
      throw Failure(FailureKind::NotAPresentation,
                    "This is an Excel workbook, not a presentation; only presentations can be split");
    }
    throw Failure(FailureKind::NotAPresentation, "This package is not a presentation (its main part is of type \"" +
                                                     (ct.empty() ? std::string("unknown") : ct) + "\")");
  }

  pugi::xml_document doc;
  xml::parse(doc, pkg.readXml(deck->mainPart), deck->mainPart);
  pugi::xml_node root = doc.document_element();
  if (!xml::is(root, kP, "presentation")) {
    throwDamaged("its main part is not a PresentationML presentation");
  }
  // Without sldSz the defaults stay as they are; a missing cx or cy attribute falls back to the
  // current default through as_llong's argument before being clamped.
  if (pugi::xml_node sz = xml::child(root, kP, "sldSz")) {
    deck->slideCx =
        std::clamp<std::int64_t>(sz.attribute("cx").as_llong(deck->slideCx), kSmallestSlideSide, kLargestSlideSide);
    deck->slideCy =
        std::clamp<std::int64_t>(sz.attribute("cy").as_llong(deck->slideCy), kSmallestSlideSide, kLargestSlideSide);
  }
  pugi::xml_node list = xml::child(root, kP, "sldIdLst");
  // Only p:sldId elements are taken; any other child of the list is skipped.
  for (pugi::xml_node s = list.first_child(); s; s = s.next_sibling()) {
    if (!xml::is(s, kP, "sldId")) continue;
    SlideEntry e;
    e.id = static_cast<std::uint32_t>(s.attribute("id").as_ullong());
    e.relId = xml::attribute(s, kR, "id").value();
    const opc::Relationship* r = pkg.relationship(deck->mainPart, e.relId);
    // A missing relationship, or one that does not point to a part, cannot name a slide part.
    if (!r || !r->pointsToPart()) {
      throwDamaged("its slide list names the relationship \"" + e.relId + "\", which does not exist");
    }
    const opc::PartInfo* sp = pkg.find(r->resolved);
    // When the target is unusable, that reason is reported instead of just saying the part is
    // missing.
    if (!sp && !r->unusable.empty()) throwDamaged("its slide list names a " + r->unusable);
    if (!sp) throwDamaged("the slide part " + r->resolved + " is missing");
    e.part = sp->name;
    // The index is slides.size() before push_back, so it is the entry's position; a second entry
    // for the same part fails the open.
    if (!deck->slideIndexByPart.emplace(e.part, deck->slides.size()).second) {
      throwDamaged("the slide " + e.part + " is listed twice");
    }
    deck->slides.push_back(std::move(e));
  }
  return deck;
}

// Only the first matching relationship counts; if its target is missing, the call throws rather
// than trying a later one.
std::string Deck::firstTarget(const std::string& part, std::string_view type) const {
  for (const auto& r : pkg->relationships(part)) {
    if (r.type == type && r.pointsToPart()) {
      const opc::PartInfo* p = pkg->findTarget(r);
      if (!p) throwDamaged(part + " points to the " + pkg->targetFault(r));
      return p->name;
    }
  }
  return {};
}

// These three calls form the chain slide, layout, master, theme, and each link must exist or the
// deck is damaged.
std::string Deck::layoutOfSlide(const std::string& slidePart) const {
  std::string l = firstTarget(slidePart, opc::reltype::kSlideLayout);
  if (l.empty()) throwDamaged("the slide " + slidePart + " has no slide layout");
  return l;
}

std::string Deck::masterOfLayout(const std::string& layoutPart) const {
  std::string m = firstTarget(layoutPart, opc::reltype::kSlideMaster);
  if (m.empty()) {
    throwDamaged("the slide layout " + layoutPart + " has no slide master");
  }
  return m;
}

std::string Deck::themeOfMaster(const std::string& masterPart) const {
  std::string t = firstTarget(masterPart, opc::reltype::kTheme);
  if (t.empty()) throwDamaged("the slide master " + masterPart + " has no theme");
  return t;
}

pugi::xml_node Deck::themeBackgroundStyle(const std::string& themePart, int idx) const {
  // The cache budget is 64 MiB, and each theme's cost is its text size plus the value xml::parse
  // returns, times 70.
  constexpr std::uint64_t kBudget = 64ull << 20;
  auto it = themes_.find(themePart);
  if (it == themes_.end()) {
    ParsedTheme parsed{std::make_unique<pugi::xml_document>(), 0};
    const std::string text = pkg->readXml(themePart);
    parsed.cost = text.size() + xml::parse(*parsed.doc, text, themePart) * 70;
    // The oldest themes are evicted first until the new one fits, but the loop stops when none are
    // left, so a single theme over budget is still cached; evicting a theme frees its document and
    // every node taken from it.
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
  // Counting starts at 1 over element children only, so idx 2 gives the second element; idx 0, or
  // one past the list, gives a null node.
  int i = 1;
  for (pugi::xml_node f = lst.first_child(); f; f = f.next_sibling()) {
    if (f.type() != pugi::node_element) continue;
    if (i++ == idx) return f;
  }
  return {};
}

// At most 32 slides, or 128 MiB by memoryCost(), stay parsed; the newest is always kept, even
// alone over budget.
void Deck::noteParsed(const SlideData* s) const {
  constexpr size_t kKeep = 32;
  constexpr std::uint64_t kBudget = 128ull << 20;
  // Removing s before appending it moves a repeat entry to the newest end instead of listing it
  // twice.
  parsed_.erase(std::remove(parsed_.begin(), parsed_.end(), s), parsed_.end());
  parsed_.push_back(s);
  std::uint64_t cost = 0;
  for (const SlideData* p : parsed_) cost += p->memoryCost();
  while (parsed_.size() > 1 && (parsed_.size() > kKeep || cost > kBudget)) {
    const SlideData* oldest = parsed_.front();
    parsed_.erase(parsed_.begin());
    cost -= oldest->memoryCost();
    // release() is called only on slides evicted here; forgetSlide drops an entry without calling
    // it.
    oldest->release();
  }
}

const std::string& Deck::presentationTemplate() const {
  if (presentationTemplate_.empty()) {
    pugi::xml_document doc;
    // A fresh parse is used because the cached template is an edited copy, and every child of the
    // list except the first is removed.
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

// Each result is cached per master, and the returned reference stays valid because unordered_map
// never moves its elements when it rehashes.
const std::vector<std::uint64_t>& Deck::layoutIdsOf(const std::string& masterPart) const {
  auto it = layoutIds_.find(masterPart);
  if (it != layoutIds_.end()) return it->second;
  pugi::xml_document doc;
  xml::parse(doc, pkg->readXml(masterPart), masterPart);
  std::vector<std::uint64_t> ids;
  pugi::xml_node list = xml::child(doc.document_element(), kP, "sldLayoutIdLst");
  for (pugi::xml_node l = list.first_child(); l; l = l.next_sibling()) {
    // Any child other than p:sldLayoutId is skipped.
    if (xml::is(l, kP, "sldLayoutId")) ids.push_back(l.attribute("id").as_ullong());
  }
  return layoutIds_.emplace(masterPart, std::move(ids)).first->second;
}

void Deck::forgetSlide(const SlideData* s) const {
  parsed_.erase(std::remove(parsed_.begin(), parsed_.end(), s), parsed_.end());
}

}  // namespace orvanta::engine
