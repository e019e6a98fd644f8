/*
 * Turns a cut request into a plan: which source slide numbers each piece holds, and the file each
 * piece is saved to. PlanCut picks one of three planners (every N slides, written ranges or
 * sections) and then names the pieces with NamePieces. SiblingPiecesOf should run on a named plan,
 * since it takes each piece's file name from its path. A piece that cannot be named does not throw
 * while planning; its reason is stored in the piece, and PathToSave throws it once that piece is
 * due to be saved.
 */
#include "cut_plan.h"

#include <cctype>
#include <limits>
#include <unordered_set>
#include <utility>

#include "error_trap.h"
#include "naming.h"

namespace orvanta {

namespace {

constexpr const char* kRangeForms = "ranges are written N, N-M or N-, separated by commas";

// Returns a view into the caller's text, so that text must outlive the result.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// A slide number: digits only (no sign), 1 or more.
std::int32_t slideNumber(std::string_view digits, std::string_view item) {
  digits = trimmed(digits);
  if (digits.empty())
    throw Failure(FailureKind::Other, "\"" + std::string(item) + "\" is not a slide range (" + kRangeForms + ")");
  // The value is kept in 64 bits and checked after each digit, so it can never wrap: "2147483648"
  // reaches 2147483648, exceeds the 32-bit maximum and fails, while a value at most that maximum
  // times 10 still fits.
  std::int64_t value = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) {
      throw Failure(FailureKind::Other, "\"" + std::string(item) + "\" is not a slide range (" + kRangeForms + ")");
    }
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<std::int32_t>::max()) {
      throw Failure(FailureKind::Other,
                    "\"" + std::string(item) + "\" names a slide number larger than any presentation has");
    }
  }
  // Leading zeros pass ("007" gives 7), but any all-zero number such as "000" fails here.
  if (value == 0) throw Failure(FailureKind::Other, "\"" + std::string(item) + "\": slides are numbered from 1");
  return static_cast<std::int32_t>(value);
}

PlannedPiece pieceOf(std::vector<std::int32_t> slides, std::string label = {}) {
  PlannedPiece piece;
  piece.slides = std::move(slides);
  piece.label = std::move(label);
  return piece;
}

}  // namespace

std::vector<SlideRange> ParseSlideRanges(const std::string& text) {
  if (trimmed(text).empty()) throw Failure("No slide ranges given (" + std::string(kRangeForms) + ")");
  std::vector<SlideRange> ranges;
  std::string_view rest = text;
  // index counts items only for messages. A trailing comma leaves an empty last item, so "1-3,"
  // fails as range 2.
  for (int index = 1;; ++index) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = trimmed(rest.substr(0, comma));
    if (item.empty()) {
      throw Failure(FailureKind::Other,
                    "Slide range " + std::to_string(index) + " of \"" + text + "\" is empty (" + kRangeForms + ")");
    }
    SlideRange range;
    // Only the first dash splits. "3-5-7" fails because "5-7" holds a non-digit, and "-5" fails
    // because its start is empty.
    const std::size_t dash = item.find('-');
    if (dash == std::string_view::npos) {
      range.first = range.last = slideNumber(item, item);
    } else {
      range.first = slideNumber(item.substr(0, dash), item);
      const std::string_view end = trimmed(item.substr(dash + 1));
      // slideNumber never returns 0, so a last of 0 can only mean the open form "N-".
      range.last = end.empty() ? 0 : slideNumber(end, item);
      // An equal start and end, as in "5-5", passes and gives one slide.
      if (range.last != 0 && range.last < range.first) {
        throw Failure(FailureKind::Other, "\"" + std::string(item) + "\" runs backwards: it ends before it starts");
      }
    }
    ranges.push_back(range);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return ranges;
}

std::string FormatSlideRange(const SlideRange& range) {
  // An open range prints as "20-", since last is 0.
  if (range.last == range.first) return std::to_string(range.first);
  return std::to_string(range.first) + "-" + (range.last == 0 ? std::string() : std::to_string(range.last));
}

CutPlan PlanEvery(std::int32_t interval, std::int32_t slideCount) {
  CutPlan plan;
  plan.slideCount = slideCount;
  // A new piece starts only when the last one is full, and with interval 0 or less it never is.
  // With interval 3 and 7 slides this gives {1,2,3}, {4,5,6}, {7}; with 0 slides there are no
  // pieces.
  for (std::int32_t slide = 1; slide <= slideCount; ++slide) {
    if (plan.pieces.empty() ||
        (interval > 0 && static_cast<std::int32_t>(plan.pieces.back().slides.size()) == interval)) {
      plan.pieces.emplace_back();
    }
    plan.pieces.back().slides.push_back(slide);
  }
  return plan;
}

CutPlan PlanRanges(const std::vector<SlideRange>& ranges, std::int32_t slideCount) {
  CutPlan plan;
  plan.slideCount = slideCount;
  for (const SlideRange& range : ranges) {
    // An open end, or an end past the deck, is cut to slideCount. With 12 slides, "9-30" gives
    // slides 9 to 12 labelled "9-30", and "20-" becomes 20 > 12 and is left out.
    const std::int32_t last = range.last == 0 || range.last > slideCount ? slideCount : range.last;
    if (range.first < 1 || range.first > last) {
      plan.leftOut.push_back(FormatSlideRange(range));
      continue;
    }
    std::vector<std::int32_t> slides;
    slides.reserve(static_cast<std::size_t>(last - range.first + 1));
    for (std::int32_t s = range.first; s <= last; ++s) slides.push_back(s);
    plan.pieces.push_back(pieceOf(std::move(slides), FormatSlideRange(range)));
  }
  return plan;
}

CutPlan PlanSections(const std::vector<Section>& sections, std::int32_t slideCount) {
  CutPlan plan;
  plan.slideCount = slideCount;
  if (sections.empty()) {
    // PlanEvery sets slideCount again, so the assignment replacing plan loses nothing.
    plan = PlanEvery(0, slideCount);
    plan.deckHasNoSections = true;
    return plan;
  }
  std::unordered_set<std::int32_t> placed;
  for (const Section& section : sections) {
    std::vector<std::int32_t> slides;
    for (std::int32_t s : section.slides) {
      // A slide goes only to the first section that lists it, and numbers outside 1..slideCount
      // are dropped. A section whose slides were all taken earlier is left out.
      if (s >= 1 && s <= slideCount && placed.insert(s).second) slides.push_back(s);
    }
    if (slides.empty()) {
      plan.leftOut.push_back(section.name);
    } else {
      plan.pieces.push_back(pieceOf(std::move(slides), section.name));
    }
  }
  std::vector<std::int32_t> rest;
  // Leftover slides stay in ascending order in one unlabelled piece.
  for (std::int32_t s = 1; s <= slideCount; ++s) {
    if (!placed.count(s)) rest.push_back(s);
  }
  if (!rest.empty()) plan.pieces.push_back(pieceOf(std::move(rest)));
  return plan;
}

void NamePieces(CutPlan& plan, const std::string& sourcePath, const std::string& outputFolder,
                const OfficeRoundTrip* office) {
  std::int32_t number = 0;
  for (PlannedPiece& piece : plan.pieces) {
    // Unnamed pieces are numbered too, so numbers follow the pieces' order in the plan.
    piece.number = ++number;
    // The fields are reset so that naming a plan again drops reasons from an earlier run.
    piece.unnamedBecause.clear();
    piece.noPieceCanBeNamed = false;
    try {
      piece.path = CollapseDoubledSeparators(outputFolder + GetFileName(BuildOutputName(sourcePath, number)));
    } catch (const Failure& e) {
      piece.path.clear();
      // A source file name without a dot means every piece fails alike.
      piece.noPieceCanBeNamed = GetFileName(sourcePath).find('.') == std::string::npos;
      piece.unnamedBecause = piece.noPieceCanBeNamed
                                 ? std::string(e.what()) +
                                       ": the file name has no extension (such as .pptx), so its pieces cannot be "
                                       "named; the presentation is not split"
                                 : std::string(e.what());
    }
    // Only pieces that got a name are renamed for the office round trip.
    if (office && !piece.path.empty()) piece.path = office->pieceName(piece.path);
  }
}

const std::string& PathToSave(const PlannedPiece& piece) {
  if (!piece.path.empty()) return piece.path;
  // Trap::report treats a DeckFatal as abandoning the deck when its trap allows that, not as one
  // failed step.
  if (piece.noPieceCanBeNamed) throw DeckFatal(FailureKind::Other, piece.unnamedBecause);
  throw Failure(FailureKind::Other, piece.unnamedBecause);
}

const SiblingPieces::Home* SiblingPieces::homeOf(std::size_t sourceIndex) const {
  if (sourceIndex >= homes.size()) return nullptr;
  const Home& h = homes[sourceIndex];
  // A slide of 0 marks a source slide no piece holds. A piece with an empty file name has no file
  // to link to.
  if (h.slide < 1 || h.piece >= files.size() || files[h.piece].empty()) return nullptr;
  return &h;
}

std::shared_ptr<const SiblingPieces> SiblingPiecesOf(const CutPlan& plan) {
  auto siblings = std::make_shared<SiblingPieces>();
  siblings->homes.resize(static_cast<std::size_t>(plan.slideCount > 0 ? plan.slideCount : 0));
  for (std::size_t p = 0; p < plan.pieces.size(); ++p) {
    const PlannedPiece& piece = plan.pieces[p];
    // A piece without a path still gets an entry (""), so indices into files match plan.pieces.
    siblings->files.push_back(piece.path.empty() ? std::string() : GetFileName(piece.path));
    std::int32_t position = 0;
    for (std::int32_t slide : piece.slides) {
      ++position;
      if (slide < 1 || slide > plan.slideCount) continue;
      SiblingPieces::Home& home = siblings->homes[static_cast<std::size_t>(slide - 1)];
      // Only the first piece keeps the home. With "1-5,3-8", slide 4 stays at piece 0, slide 4.
      if (home.slide == 0) home = SiblingPieces::Home{p, position};
    }
  }
  return siblings;
}

CutPlan PlanCut(const CutRequest& request, const std::string& sourcePath, const std::string& outputFolder,
                std::int32_t slideCount, const std::vector<Section>& sections, const OfficeRoundTrip* office) {
  CutPlan plan;
  switch (request.by) {
    case CutRequest::By::Interval:
      plan = PlanEvery(request.interval, slideCount);
      break;
    case CutRequest::By::Ranges:
      plan = PlanRanges(request.ranges, slideCount);
      break;
    case CutRequest::By::Sections:
      plan = PlanSections(sections, slideCount);
      break;
  }
  NamePieces(plan, sourcePath, outputFolder, office);
  return plan;
}

}  // namespace orvanta
