#pragma once
// An opened source package read as a presentation: what a cut reads of its
// presentation part, slide by slide, once per cut.

#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "opc_package.h"
#include "package_format.h"
#include "slide_links.h"
#include "slides_ahead.h"

namespace orvanta::engine {

class Session;
class SlideData;
struct SharedSlidePart;

// What a cut needs to know of a slide part it carries as it is, found by
// the one check that the part is a sound slide (read, parsed and let go of
// at once, once per cut): with these, a slide that nothing changes is never
// held as a document.
struct SlideFacts {
  bool hasBackground = false;  // p:cSld holds a p:bg
  bool hidden = false;         // show="0"
  bool mentionsZoom = false;   // the text names a zoom object
  LinkUses links;
};

// A slide checked ahead of the cut, with what the cut reads of it next:
// its relationships and its notes page's, and the notes pages whose bytes
// inflate as the directory says.
struct SlideCheck {
  SlideFacts facts;
  std::vector<std::pair<std::string, std::vector<opc::Relationship>>> relationships;  // by part
  std::vector<const opc::PartInfo*> intact;
};

struct SlideEntry {
  std::string part;   // part name in the source package
  std::uint32_t id;   // p:sldId/@id
  std::string relId;  // presentation.xml's r:id for it
};

// A source presentation: its package and the presentation part's slide and
// master lists. Read once per cut; pieces copy from it.
class Deck {
 public:
  Deck();
  ~Deck();
  Deck(const Deck&) = delete;
  Deck& operator=(const Deck&) = delete;
  static std::shared_ptr<Deck> open(const std::string& path);
  // How many decks exist in the process: each holds its file open, so a
  // test can see that none outlives the cut that opened it.
  static std::size_t liveCount();

  // The engine session of the Application that opened the deck.
  std::weak_ptr<Session> session;
  std::shared_ptr<opc::Package> pkg;
  // A name under which the very file the package reads can be opened again,
  // by a thread that must not share the package's zip handle: another file
  // renamed over the source during the cut does not concern the cut.
  // The source's own path where the system offers no such name.
  std::string reopenablePath() const;
  // Tells one deck from every other of the process, also from one that
  // comes to live at the same address after it.
  std::uint64_t serial() const { return serial_; }
  std::string mainPart;
  const PackageFormat* format = nullptr;
  std::vector<SlideEntry> slides;
  std::int64_t slideCx = 9144000, slideCy = 6858000;  // EMU (10 by 7.5 inches unless told)
  opc::FoldedMap<std::size_t> slideIndexByPart;       // part name -> index

  // The part a relationship of `type` from `part` points at ("" when none).
  std::string firstTarget(const std::string& part, std::string_view type) const;
  std::string layoutOfSlide(const std::string& slidePart) const;
  std::string masterOfLayout(const std::string& layoutPart) const;
  std::string themeOfMaster(const std::string& masterPart) const;
  // Background fill style `idx` (1, 2, 3 ...) of a theme, parsed once.
  pugi::xml_node themeBackgroundStyle(const std::string& themePart, int idx) const;

  // Keeps only the most recently used slides (of the source and pasted into
  // pieces) parsed in memory, so that a deck of thousands of slides, or of
  // a few enormous ones, costs no more than a few ordinary slides.
  void noteParsed(const SlideData* s) const;
  // The parse of a slide part, shared with every slide that holds it now.
  std::shared_ptr<const SharedSlidePart> sharedSlidePart(const std::string& part) const;
  // Checks that a slide part is a sound slide, the first time it is asked
  // for, with the messages a parse of it gives; what it holds, each time.
  const SlideFacts& slideFacts(const std::string& part) const;
  // Has the slide parts `parts` checked on a thread of its own, in this
  // order, ahead of slideFacts() asking for them; once per deck.
  void checkSlidesAhead(std::vector<std::string> parts) const;
  // The presentation part with an empty slide list, read once: every piece
  // starts from it instead of parsing thousands of slide entries again.
  const std::string& presentationTemplate() const;
  // Layout ids listed by a master, read once per master.
  const std::vector<std::uint64_t>& layoutIdsOf(const std::string& masterPart) const;
  // The presentation part's relationships sorted out once, so that a piece
  // of a few slides costs no look-up per slide of the whole deck: those
  // that point at a listed slide, by that slide's index, and all others in
  // their order.
  struct MainRelationships {
    std::vector<std::vector<std::string>> slideRelIds;  // by index into `slides`
    std::vector<const opc::Relationship*> others;
  };
  const MainRelationships& mainRelationships() const;
  // The extended properties part (docProps/app.xml) without the slide
  // titles and parts list, which describe the source's slides; read once.
  const std::string& appPropertiesTemplate(const std::string& part) const;
  // The slide ids of each section (PowerPoint 2010 and later), by the
  // section's own id, in the order the presentation part lists them; read
  // once.
  struct SectionSlides {
    std::string id;  // a GUID
    std::string name;
    std::vector<std::uint32_t> slideIds;
  };
  const std::vector<SectionSlides>& sectionSlides() const;
  void forgetSlide(const SlideData* s) const;
  // Those of `texts` not yet given as warnings about this deck, now marked
  // as given: a part all pieces share is reported once per cut, with the
  // first piece written, not once per piece.
  std::vector<std::string> notYetWarned(const std::vector<std::string>& texts) const {
    std::vector<std::string> fresh;
    for (const std::string& text : texts) {
      if (warned_.insert(text).second) fresh.push_back(text);
    }
    return fresh;
  }

 private:
  std::uint64_t serial_ = 0;
  int heldFile_ = -1;  // the source, open for reading as long as the deck lives
  mutable std::vector<const SlideData*> parsed_;
  mutable std::unordered_map<std::string, std::weak_ptr<const SharedSlidePart>> sharedParts_;
  mutable std::unordered_map<std::string, SlideFacts> slideFacts_;
  mutable std::unique_ptr<CheckedAhead<SlideCheck>> checkedAhead_;
  mutable std::string presentationTemplate_;
  mutable std::unordered_map<std::string, std::vector<std::uint64_t>> layoutIds_;
  mutable std::unique_ptr<MainRelationships> mainRelationships_;
  mutable std::unordered_map<std::string, std::string> appTemplates_;
  mutable std::unique_ptr<std::vector<SectionSlides>> sectionSlides_;
  // Parsed themes, the oldest dropped beyond a budget; a node handed out is
  // used at once, before another theme is asked for.
  struct ParsedTheme {
    std::unique_ptr<pugi::xml_document> doc;
    std::uint64_t cost = 0;
  };
  mutable std::unordered_map<std::string, ParsedTheme> themes_;
  mutable std::vector<std::string> themeOrder_;
  mutable std::uint64_t themesCost_ = 0;
  mutable std::unordered_set<std::string> warned_;
};

}  // namespace orvanta::engine
