#pragma once
// One slide's data: a slide of an opened source deck, or one pasted into a
// piece, and the source part it reads while nothing has changed it.

#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "deck.h"

namespace orvanta::engine {

class Session;

// A background's bgRef idx above this names the theme's background fill
// style idx - kThemeBackgroundIdxBase; up to it, one of its fill styles.
inline constexpr int kThemeBackgroundIdxBase = 1000;
// DrawingML writes percentages in thousandths of a percent (100000 is the
// whole) and angles in 60000ths of a degree.
inline constexpr int kDrawingMLWhole = 100000;
inline constexpr int kDrawingMLDegree = 60000;

// A part that a pasted slide brings along although its source has none
// (a picture embedded by UserPicture).
struct ExtraPart {
  std::string relId;
  std::string relType;
  std::string bytes;
  std::string extension;    // "png"
  std::string contentType;  // "image/png"
};

// A slide part as read from the source, parsed once and shared by every
// slide made from it (the source's slide and its pastes) while none of them
// has changed it.
struct SharedSlidePart {
  pugi::xml_document doc;
  std::uint64_t cost = 0;  // bytes it holds, roughly
};

// One slide: a slide of an opened source, or a slide pasted into a piece.
// Until something changes it a slide is its source part: reading it reads
// the part's shared parse, and a piece takes it as the part's own bytes.
// The first change gives the slide a document of its own.
class SlideData {
 public:
  SlideData(std::shared_ptr<const Deck> sourceDeck, std::string partName, std::uint32_t id, bool releasable = false)
      : deck(std::move(sourceDeck)), part(std::move(partName)), sourceId(id), releasable_(releasable) {}
  ~SlideData();
  SlideData(const SlideData&) = delete;
  SlideData& operator=(const SlideData&) = delete;
  // What a copy of the slide puts on the clipboard: the source part again
  // while the slide is unchanged, else its text as it stands now.
  std::shared_ptr<SlideData> snapshot(bool releasable) const;
  // Lets go of the parse; a changed slide keeps its text, packed, and is
  // parsed again when needed, an unchanged one reads its part again.
  void release() const;
  // Bytes the slide holds in memory, roughly.
  std::uint64_t memoryCost() const;

  std::shared_ptr<const Deck> deck;
  std::string part;        // part name in deck's package
  std::uint32_t sourceId;  // slide id in the source
  std::vector<ExtraPart> extras;
  // Fill colours set while the fill had no place for them, kept for the next
  // call that makes one.
  struct {
    std::string fore, back;
  } pending;

  // Whether the slide is still its source part's own bytes.
  bool pristine() const { return !own_; }
  // The slide as it stands, for reading: nothing read from it may be changed.
  const pugi::xml_document& view() const;
  // The slide's own document, for changing it (made on the first change).
  pugi::xml_document& edit();
  // Back to the source part, for a slide whose edit changed nothing.
  void discardEdit();
  // Whether the text may hold a zoom object, which only a walk can tell.
  bool mayHoldZoom() const;
  // What the source part holds while the slide is unchanged; nullptr once
  // it has a document of its own, which then tells.
  const SlideFacts* facts() const { return own_ ? nullptr : &deck->slideFacts(part); }
  // Fails as reading the slide would when it is no sound slide.
  void check() const;
  bool hasBackground() const;  // p:cSld/p:bg
  bool hidden() const;         // show="0"
  // The slide's XML as it stands now (the part's bytes while unchanged).
  std::string currentXml() const;

  pugi::xml_node cSld() const;    // p:cSld
  pugi::xml_node spTree() const;  // p:cSld/p:spTree
  pugi::xml_node bg() const;      // p:cSld/p:bg, or empty
  const opc::Relationship* rel(std::string_view id) const;
  std::string newRelId() const;

 private:
  pugi::xml_document& ownDom() const;
  void setText(std::string xml) {
    own_ = true;
    text_ = std::move(xml);
    textLoaded_ = true;
    packed_.clear();
  }

  // Unchanged: the part's shared parse, while held.
  mutable std::shared_ptr<const SharedSlidePart> shared_;
  // Changed: the slide's own text and document; the text is stale while
  // the document is held.
  bool own_ = false;
  mutable std::string text_;
  mutable bool textLoaded_ = false;
  mutable std::string packed_;  // the text, compressed, while released
  mutable std::unique_ptr<pugi::xml_document> dom_;
  mutable std::uint64_t domCost_ = 0;
  bool releasable_ = false;
};

// Draws what a slide shows into a PNG file (background only), and tells
// `session` that the file is that slide's background.
void renderSlideBackground(const SlideData& slide, const std::string& pngPath, Session& session);

}  // namespace orvanta::engine
