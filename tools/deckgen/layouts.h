#pragma once
// Geometry of the slide master and its layouts (16:9, EMU). Slides place
// pictures, tables and diagrams inside these boxes, and the layout parts
// are written from the same table, so the two can never disagree.

#include <vector>

#include "deck.h"

namespace orvanta::deckgen {

inline constexpr long long kSlideWidth = 12192000;
inline constexpr long long kSlideHeight = 6858000;
inline constexpr long long kNotesWidth = 6858000;
inline constexpr long long kNotesHeight = 9144000;

struct Rect {
  long long x = 0, y = 0, cx = 0, cy = 0;
};

inline constexpr Rect kMasterTitle{838200, 365125, 10515600, 1325563};
inline constexpr Rect kMasterBody{838200, 1825625, 10515600, 4351338};
inline constexpr Rect kMasterDate{838200, 6356350, 2743200, 365125};
inline constexpr Rect kMasterFooter{4038600, 6356350, 4114800, 365125};
inline constexpr Rect kMasterNumber{8610600, 6356350, 2743200, 365125};

struct Placeholder {
  const char* type;  // p:ph type; "" for a content (obj) placeholder
  int idx;           // -1: no idx attribute
  Rect rect;
  bool ownRect;  // false: the layout inherits the box from the master
  const char* name;
  const char* phExtra;   // more p:ph attributes (orient, sz)
  const char* bodyPr;    // attributes of a:bodyPr in the layout
  const char* lstStyle;  // content of a:lstStyle in the layout
  bool slot;             // filled from Slide::fills
  // A slot with no placeholder behind it (title-only and blank layouts):
  // its content is placed freely inside `rect`.
  bool free = false;
};

struct LayoutDef {
  LayoutKind kind;
  const char* type;  // p:sldLayout type
  const char* name;
  std::vector<Placeholder> placeholders;  // title first, then the fills

  int slotCount() const {
    int c = 0;
    for (const auto& p : placeholders) c += p.slot ? 1 : 0;
    return c;
  }
  const Placeholder* slot(int i) const {
    for (const auto& p : placeholders)
      if (p.slot && i-- == 0) return &p;
    return nullptr;
  }
  const Placeholder* title() const {
    for (const auto& p : placeholders)
      if (!p.slot && !p.free) return &p;
    return nullptr;
  }
};

const LayoutDef& layoutDef(LayoutKind kind);

}  // namespace orvanta::deckgen
