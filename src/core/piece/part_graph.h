#pragma once
// The parts of one piece, found by walking the source package as a graph:
// starting from the chosen slides, only parts reachable through
// relationships are taken. A part that each slide needs its own of (a
// chart, a notes page ...) is taken once per slide that uses it, under a
// free name; every other part once.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "package_text.h"
#include "slide_data.h"
#include "slide_links.h"

namespace orvanta {
struct SiblingPieces;
}  // namespace orvanta

namespace orvanta::engine {

struct PiecePart {
  std::string source;  // source part name ("" for parts made here)
  std::string name;    // output part name
  std::string contentType;
  int owner = -1;                   // slide index owning it (for parts each slide needs its own of)
  std::optional<std::string> data;  // rewritten bytes; else copied compressed from the source
  std::vector<PieceRelationship> rels;
  std::set<std::string> droppedRelIds;
  // Slide links that now open a sibling piece: relationship id -> the
  // slide's number in that piece.
  std::map<std::string, std::int32_t> crossLinks;
};

class PartGraph {
 public:
  // `siblings` (may be null) tells where slides left out of this piece went.
  PartGraph(const Deck& deck, const std::vector<std::shared_ptr<SlideData>>& slides,
            const SiblingPieces* siblings = nullptr)
      : deck_(deck), pkg_(*deck.pkg), slides_(slides), siblings_(siblings) {}

  // The slides, named slide1.xml ... in piece order, the pictures they
  // gained here, and every part they reach. The slides are parts 0 to n-1.
  void addSlides();
  // Follows the relationships of every part taken since the last call.
  void followPending();
  // Takes a part of the source (once, or once per `owner` slide for parts
  // each slide needs its own of) and returns its index.
  std::size_t include(const std::string& source, int owner);
  // The presentation part: it keeps its name, and its relationships are
  // worked out by its own rewrite instead of being followed.
  std::size_t addMainPart(const std::string& source);
  // The part taken for `source` when it is shared by every slide, if taken.
  std::optional<std::size_t> sharedPart(const std::string& source) const;
  // The custom shows (by id) that the piece keeps; links on its slides
  // that start any other go. Unset: such links stay as they are.
  void setKeptCustomShows(std::set<std::string> ids) { keptCustomShows_ = std::move(ids); }
  // Slide contents keep their bytes unless something changed or a reference
  // has to go; every other XML part that lost a relationship drops what
  // used it.
  void finishContents();
  // The extended properties (docProps/app.xml) counted for the piece's
  // slides: every part the piece takes that holds them, known by its content
  // type or by a relationship of any type writers reach it by (the package's
  // own in `packageRels`).
  void rewriteAppProperties(const std::vector<PieceRelationship>& packageRels);
  // A relationship of parts()[index] whose target the source lacks (or
  // holds damaged): the piece fails when it cannot do without it (unless
  // the target is `unneeded` by this piece); otherwise the relationship and
  // whatever uses it are left out, and a warning says so.
  void dropMissingTarget(std::size_t index, const opc::Relationship& r, bool unneeded = false);
  // Records one warning line for a part the piece leaves out because the
  // source lacks it (or holds it damaged: `what` says which); `owner` is the
  // slide that needed it, or -1.
  void warnMissing(int owner, const std::string& from, const std::string& part, const char* what = "missing part ");
  // Records a warning line about this piece, once.
  void warn(std::string text);
  // The part a relationship targets when the source holds it sound: not
  // missing, and its stored bytes pass their checksum. nullptr otherwise.
  const opc::PartInfo* usableTarget(const opc::Relationship& r) const;
  // Whether `part` is a slide, listed or not. A piece holds only its own
  // slides: any other slide is at most the target of a link.
  bool isSlidePart(const opc::PartInfo& part) const;
  // What keeps the notes master that `toMaster` targets from serving notes
  // pages ("missing part ...", "damaged part ..."), or "" when nothing does.
  std::string notesMasterFault(const opc::Relationship& toMaster) const;
  // Rewritten parts stay in memory until the piece is written; their sum is
  // bounded like everything else a hostile file could make grow.
  void noteRewritten(const std::string& data);
  // One line per part the piece leaves out because the source lacks it or
  // holds it damaged.
  const std::vector<std::string>& missingParts() const { return missing_; }

  std::vector<PiecePart>& parts() { return parts_; }
  const std::vector<PiecePart>& parts() const { return parts_; }
  const std::string& slideName(std::size_t slide) const { return slideNames_[slide]; }
  const Deck& deck() const { return deck_; }
  const opc::Package& package() const { return pkg_; }
  const std::vector<std::shared_ptr<SlideData>>& slides() const { return slides_; }

 private:
  ZoomTargets zoomTargets() const;
  std::size_t addPart(const std::string& source, const std::string& name, int owner);
  std::string uniqueName(const std::string& wanted);
  void followRelationships(std::size_t index);
  // The relationship by which a notes page owned by slide `owner` names its
  // slide ("" when it has none).
  std::string notesBackReference(const std::string& notesPart, int owner) const;
  // Where a link from part `index` to the source slide `target` goes: into
  // this piece, into a sibling piece, or nowhere (false).
  bool relateSlideLink(std::size_t index, const opc::Relationship& r, PieceRelationship& out);
  static bool isNotesPart(const std::string& contentType);
  void rewriteAppPropertiesPart(std::size_t index);
  // The layouts the piece's slides use (folded source names).
  const opc::FoldedSet& usedLayouts();
  // What keeps the first relationship of `type` from `part` from reaching a
  // sound part, or "" when nothing does; `kind` names what is missing.
  std::string firstTargetFault(const std::string& part, std::string_view type, const char* kind) const;
  // Why the slide layout cannot stand in a piece (no slide master), or "".
  std::string masterFault(const std::string& layout) const;
  // Why the notes page cannot come along (its notes master or theme is
  // missing or damaged), or "".
  std::string notesFault(const opc::PartInfo& notes);

  const Deck& deck_;
  const opc::Package& pkg_;
  const std::vector<std::shared_ptr<SlideData>>& slides_;
  const SiblingPieces* siblings_;
  std::optional<std::set<std::string>> keptCustomShows_;

  std::vector<PiecePart> parts_;
  opc::FoldedSet usedNames_;
  opc::FoldedMap<std::size_t> shared_;              // source -> part
  opc::FoldedMap<std::size_t> owned_;               // source + "#" + owner -> part
  opc::FoldedMap<std::size_t> sourceSlideToPiece_;  // source slide -> slide index
  std::vector<std::string> slideNames_;
  std::deque<std::size_t> queue_;
  std::vector<std::string> missing_;
  std::optional<opc::FoldedSet> usedLayouts_;
  std::optional<std::string> deckNotesFault_;
  std::uint64_t rewrittenBytes_ = 0;
};

}  // namespace orvanta::engine
