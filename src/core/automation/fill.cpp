// Background.Fill of a slide, read from and written to the slide's p:bg.

#include "fill.h"

#include <QBuffer>
#include <QImageReader>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>

#include "error_trap.h"
#include "session.h"
#include "slide_data.h"
#include "xml_util.h"

namespace orvanta::engine {

namespace {

// The DrawingML and PresentationML lookups below take these namespace URIs, not prefixes, so a
// part that binds either namespace to another prefix still matches.
constexpr std::string_view kP = opc::ns::kPresentationML;
constexpr std::string_view kA = opc::ns::kDrawingML;
constexpr std::string_view kR = opc::ns::kRelationships;

// Office's patterns and the DrawingML preset names they stand for.
constexpr std::array<std::pair<Pattern, const char*>, 54> kPatterns{{
    {Pattern::Percent5, "pct5"},
    {Pattern::Percent10, "pct10"},
    {Pattern::Percent20, "pct20"},
    {Pattern::Percent25, "pct25"},
    {Pattern::Percent30, "pct30"},
    {Pattern::Percent40, "pct40"},
    {Pattern::Percent50, "pct50"},
    {Pattern::Percent60, "pct60"},
    {Pattern::Percent70, "pct70"},
    {Pattern::Percent75, "pct75"},
    {Pattern::Percent80, "pct80"},
    {Pattern::Percent90, "pct90"},
    {Pattern::DarkHorizontal, "dkHorz"},
    {Pattern::DarkVertical, "dkVert"},
    {Pattern::DarkDownwardDiagonal, "dkDnDiag"},
    {Pattern::DarkUpwardDiagonal, "dkUpDiag"},
    {Pattern::SmallCheckerBoard, "smCheck"},
    {Pattern::Trellis, "trellis"},
    {Pattern::LightHorizontal, "ltHorz"},
    {Pattern::LightVertical, "ltVert"},
    {Pattern::LightDownwardDiagonal, "ltDnDiag"},
    {Pattern::LightUpwardDiagonal, "ltUpDiag"},
    {Pattern::SmallGrid, "smGrid"},
    {Pattern::DottedDiamond, "dotDmnd"},
    {Pattern::WideDownwardDiagonal, "wdDnDiag"},
    {Pattern::WideUpwardDiagonal, "wdUpDiag"},
    {Pattern::DashedUpwardDiagonal, "dashUpDiag"},
    {Pattern::DashedDownwardDiagonal, "dashDnDiag"},
    {Pattern::NarrowVertical, "narVert"},
    {Pattern::NarrowHorizontal, "narHorz"},
    {Pattern::DashedVertical, "dashVert"},
    {Pattern::DashedHorizontal, "dashHorz"},
    {Pattern::LargeConfetti, "lgConfetti"},
    {Pattern::LargeGrid, "lgGrid"},
    {Pattern::HorizontalBrick, "horzBrick"},
    {Pattern::LargeCheckerBoard, "lgCheck"},
    {Pattern::SmallConfetti, "smConfetti"},
    {Pattern::ZigZag, "zigZag"},
    {Pattern::SolidDiamond, "solidDmnd"},
    {Pattern::DiagonalBrick, "diagBrick"},
    {Pattern::OutlinedDiamond, "openDmnd"},
    {Pattern::Plaid, "plaid"},
    {Pattern::Sphere, "sphere"},
    {Pattern::Weave, "weave"},
    {Pattern::DottedGrid, "dotGrid"},
    {Pattern::Divot, "divot"},
    {Pattern::Shingle, "shingle"},
    {Pattern::Wave, "wave"},
    {Pattern::Horizontal, "horz"},
    {Pattern::Vertical, "vert"},
    {Pattern::Cross, "cross"},
    {Pattern::DownwardDiagonal, "dnDiag"},
    {Pattern::UpwardDiagonal, "upDiag"},
    {Pattern::DiagonalCross, "diagCross"},
}};

// Linear gradient directions (degrees) for each style and variant 1/2.
struct Direction {
  // The style and variant that one linear angle stands for. Reading goes from angle to entry, and
  // writing goes from style and variant to angle.
  GradientStyle style;
  int variant, degrees;
};
// The entry at index i must hold i*45 degrees, because reading indexes the table by the angle over
// 45. DiagonalUp is the one style whose variant 1 has the larger angle: 315 against 135.
constexpr std::array<Direction, 8> kDirections{{
    {GradientStyle::Vertical, 1, 0},
    {GradientStyle::DiagonalDown, 1, 45},
    {GradientStyle::Horizontal, 1, 90},
    {GradientStyle::DiagonalUp, 2, 135},
    {GradientStyle::Vertical, 2, 180},
    {GradientStyle::DiagonalDown, 2, 225},
    {GradientStyle::Horizontal, 2, 270},
    {GradientStyle::DiagonalUp, 1, 315},
}};

// Serialises a colour element and its element descendants as text. Element names become "a:" plus
// the local name, xmlns attributes are dropped, other attributes keep their names, and text nodes
// are skipped. A null node gives an empty string, which ColorFormat takes as no colour.
std::string canonicalColor(pugi::xml_node color) {
  // Colours carry only DrawingML elements; write them under "a:" so that
  // two slides with different prefixes compare and copy alike.
  std::string out;
  // A std::function rather than a plain lambda, so the lambda can call itself for child elements.
  std::function<void(pugi::xml_node, int)> emitNode = [&](pugi::xml_node n, int depth) {
    // Nesting deeper than 64 throws, which bounds the recursion on hostile input.
    if (depth > 64) xml::throwTooDeep();
    out += "<a:" + std::string(xml::localName(n));
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      // Namespace declarations are dropped because readers of the string re-wrap it under one root
      // that binds "a" itself.
      if (std::string_view(a.name()).substr(0, 5) == "xmlns") continue;
      out.append(1, ' ').append(a.name()).append("=\"");
      // Escapes the double quote, ampersand and less-than in attribute values, so the string
      // parses again in appendColor and withAlpha.
      for (const char* p = a.value(); *p; ++p) {
        if (*p == '"')
          out += "&quot;";
        else if (*p == '&')
          out += "&amp;";
        else if (*p == '<')
          out += "&lt;";
        else
          out += *p;
      }
      out += "\"";
    }
    // The start tag is closed with ">" only before the first child element. An element with none
    // ends with "/>".
    bool any = false;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element) continue;
      if (!any) out += ">";
      any = true;
      emitNode(c, depth + 1);
    }
    out += any ? "</a:" + std::string(xml::localName(n)) + ">" : "/>";
  };
  if (color) emitNode(color, 0);
  return out;
}

// Skips text, whitespace and comment nodes. It returns a null node when `n` has no element child.
pugi::xml_node firstElement(pugi::xml_node n) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element) return c;
  }
  return {};
}

// Appends a canonical colour under `parent`, using the prefix that the
// target document binds to DrawingML.
void appendColor(pugi::xml_node parent, const std::string& canonical) {
  // An empty canonical colour adds nothing, so the holder is left with no colour.
  if (canonical.empty()) return;
  std::string a = xml::prefixFor(parent, kA, "a");
  // The wrapping root binds "a", so the canonical fragment parses. Malformed text throws rather
  // than adding a partial colour.
  std::string wrapped = "<r xmlns:a=\"" + std::string(kA) + "\">" + canonical + "</r>";
  pugi::xml_document tmp;
  if (!tmp.load_buffer(wrapped.data(), wrapped.size())) throw Failure("Invalid colour");
  std::function<void(pugi::xml_node, pugi::xml_node)> copy = [&](pugi::xml_node src, pugi::xml_node dst) {
    // Each element is recreated under the target's own DrawingML prefix. Attribute names and
    // values are copied as they stand.
    pugi::xml_node e = dst.append_child(xml::qualified(a, xml::localName(src)).c_str());
    for (pugi::xml_attribute at = src.first_attribute(); at; at = at.next_attribute()) {
      e.append_attribute(at.name()).set_value(at.value());
    }
    for (pugi::xml_node c = src.first_child(); c; c = c.next_sibling()) {
      if (c.type() == pugi::node_element) copy(c, e);
    }
  };
  // Every top-level element of the canonical string is copied, not only the first.
  for (pugi::xml_node c = tmp.document_element().first_child(); c; c = c.next_sibling()) copy(c, parent);
}

// Removes all element children of the holder before adding the new colour, so the result holds
// exactly one colour, or none when `canonical` is empty.
void replaceColor(pugi::xml_node holder, const std::string& canonical) {
  while (pugi::xml_node c = firstElement(holder)) holder.remove_child(c);
  appendColor(holder, canonical);
}

// Where a slide's background stands. `fill` is null when there is no p:bg, when p:bgPr has no
// element, or when a bgRef's idx does not reach into the theme.
struct Resolved {
  pugi::xml_node bg;     // p:bg
  pugi::xml_node fill;   // the fill element in force (may live in the theme)
  pugi::xml_node bgRef;  // set when the slide refers to a theme style
};

// p:bgPr takes priority over p:bgRef. For a bgRef, the fill is found through the slide's layout,
// master and theme. An idx of kThemeBackgroundIdxBase + 2 asks for theme background style 2. An
// idx at or below the base leaves `fill` null while `bgRef` stays set.
Resolved resolve(const SlideData& s) {
  Resolved r;
  r.bg = s.bg();
  if (!r.bg) return r;
  if (pugi::xml_node bgPr = xml::child(r.bg, kP, "bgPr")) {
    r.fill = firstElement(bgPr);
    return r;
  }
  r.bgRef = xml::child(r.bg, kP, "bgRef");
  if (r.bgRef) {
    int idx = r.bgRef.attribute("idx").as_int();
    if (idx > kThemeBackgroundIdxBase) {
      const Deck& deck = *s.deck;
      std::string theme = deck.themeOfMaster(deck.masterOfLayout(deck.layoutOfSlide(s.part)));
      r.fill = deck.themeBackgroundStyle(theme, idx - kThemeBackgroundIdxBase);
    }
  }
  return r;
}

// Collects the stops in order of pos. A missing pos reads as 0. stable_sort keeps stops of equal
// pos in document order. A missing gsLst gives an empty list.
std::vector<pugi::xml_node> gradientStops(pugi::xml_node grad) {
  std::vector<pugi::xml_node> stops;
  for (pugi::xml_node gs = xml::child(xml::child(grad, kA, "gsLst"), kA, "gs"); gs; gs = gs.next_sibling()) {
    if (xml::is(gs, kA, "gs")) stops.push_back(gs);
  }
  std::stable_sort(stops.begin(), stops.end(), [](pugi::xml_node x, pugi::xml_node y) {
    return x.attribute("pos").as_int() < y.attribute("pos").as_int();
  });
  return stops;
}

// A colour that stands for the theme's placeholder colour is the bgRef's own.
std::string colorOf(pugi::xml_node holder, const Resolved& r) {
  // The placeholder colour is swapped for the bgRef's colour only when the slide refers to a theme
  // style. Any other colour, and a null holder, is canonicalised as it stands.
  pugi::xml_node c = firstElement(holder);
  if (c && r.bgRef && xml::localName(c) == "schemeClr" && std::string_view(c.attribute("val").value()) == "phClr") {
    return canonicalColor(firstElement(r.bgRef));
  }
  return canonicalColor(c);
}

}  // namespace

// ---------------------------------------------------------------- reading

bool Fill::visible() const {
  // Only an explicit noFill in force hides the background. A missing p:bg, or a theme reference
  // that does not resolve, counts as visible.
  Resolved r = resolve(*slide_);
  return !(r.fill && xml::localName(r.fill) == "noFill");
}

FillType Fill::type() const {
  Resolved r = resolve(*slide_);
  // With no fill in force, the slide follows its master, which the Background type stands for.
  if (!r.fill) return FillType::Background;
  std::string_view l = xml::localName(r.fill);
  if (l == "solidFill") return FillType::Solid;
  if (l == "gradFill") return FillType::Gradient;
  if (l == "pattFill") return FillType::Patterned;
  // A picture fill with a:tile is reported as a texture. Without a tile it is a picture.
  if (l == "blipFill") return xml::child(r.fill, kA, "tile") ? FillType::Textured : FillType::Picture;
  return FillType::Background;  // noFill, grpFill
}

ColorFormat Fill::foreColor() const {
  Resolved r = resolve(*slide_);
  // Colours that setForeColor and setBackColor recorded when the fill had no slot for them. Reads
  // fall back to these, so a set colour reads back.
  auto& pend = slide_->pending;
  // With no resolved fill, a theme reference still reports its own colour.
  if (!r.fill) return ColorFormat{r.bgRef ? canonicalColor(firstElement(r.bgRef)) : pend.fore};
  std::string_view l = xml::localName(r.fill);
  if (l == "solidFill") return ColorFormat{colorOf(r.fill, r)};
  if (l == "pattFill") return ColorFormat{colorOf(xml::child(r.fill, kA, "fgClr"), r)};
  if (l == "gradFill") {
    auto stops = gradientStops(r.fill);
    return ColorFormat{stops.empty() ? std::string() : colorOf(stops.front(), r)};
  }
  return ColorFormat{pend.fore};
}

ColorFormat Fill::backColor() const {
  Resolved r = resolve(*slide_);
  auto& pend = slide_->pending;
  // A solid fill has no back colour, so solid, picture and no fills all report the recorded one.
  if (!r.fill) return ColorFormat{pend.back};
  std::string_view l = xml::localName(r.fill);
  if (l == "pattFill") return ColorFormat{colorOf(xml::child(r.fill, kA, "bgClr"), r)};
  if (l == "gradFill") {
    auto stops = gradientStops(r.fill);
    return ColorFormat{stops.empty() ? std::string() : colorOf(stops.back(), r)};
  }
  return ColorFormat{pend.back};
}

// Only a solid fill has a transparency. A scheme colour under a theme reference reads its alpha
// from the bgRef's colour. An alpha of half of kDrawingMLWhole gives 0.5, and an alpha without a
// val reads as opaque.
double Fill::transparency() const {
  Resolved r = resolve(*slide_);
  if (!r.fill || xml::localName(r.fill) != "solidFill") return 0.0;
  pugi::xml_node color = firstElement(r.fill);
  if (color && xml::localName(color) == "schemeClr" && r.bgRef) color = firstElement(r.bgRef);
  pugi::xml_node alpha = xml::child(color, kA, "alpha");
  if (!alpha) return 0.0;
  return 1.0 - alpha.attribute("val").as_double(kDrawingMLWhole) / kDrawingMLWhole;
}

TextureType Fill::textureType() const {
  // Any fill that is not a texture reports Mixed.
  if (type() != FillType::Textured) return TextureType::Mixed;
  // Every tiled picture is the user's own picture: the preset textures are
  // stored as ordinary pictures and cannot be told apart.
  return TextureType::UserDefined;
}

// Always Mixed, because no preset texture is ever named.
PresetTexture Fill::presetTexture() const { return PresetTexture::Mixed; }

Pattern Fill::pattern() const {
  Resolved r = resolve(*slide_);
  if (!r.fill || xml::localName(r.fill) != "pattFill") return Pattern::Mixed;
  std::string_view prst = r.fill.attribute("prst").value();
  // DrawingML's default pattern applies when prst is absent, so a bare pattFill reads as Percent5.
  // An unknown preset name reads as Mixed.
  if (prst.empty()) prst = "pct5";
  for (const auto& [p, name] : kPatterns) {
    if (prst == name) return p;
  }
  return Pattern::Mixed;
}

// PresetColors is never reported. No stops or one stop reads as OneColor, and three or more as
// MultiColor.
GradientColorType Fill::gradientColorType() const {
  Resolved r = resolve(*slide_);
  if (!r.fill || xml::localName(r.fill) != "gradFill") return GradientColorType::Mixed;
  size_t n = gradientStops(r.fill).size();
  if (n == 2) return GradientColorType::TwoColors;
  if (n < 2) return GradientColorType::OneColor;
  return GradientColorType::MultiColor;
}

GradientStyle Fill::gradientStyle() const {
  Resolved r = resolve(*slide_);
  if (!r.fill || xml::localName(r.fill) != "gradFill") return GradientStyle::Mixed;
  // A path gradient of "rect" reads as FromCorner, and any other path as FromCenter. FromTitle is
  // therefore never reported.
  if (pugi::xml_node path = xml::child(r.fill, kA, "path")) {
    return std::string_view(path.attribute("path").value()) == "rect" ? GradientStyle::FromCorner
                                                                      : GradientStyle::FromCenter;
  }
  // A gradient with no a:lin reads angle 0, which is Vertical.
  double deg = xml::child(r.fill, kA, "lin").attribute("ang").as_double(0) / kDrawingMLDegree;
  // The double fmod folds negative angles into [0, 360). Dividing by 45 and rounding picks the
  // nearest table direction, and % 8 maps a rounding to 8 back to 0. For example, -45 becomes 315
  // and index 7 (DiagonalUp). 350 becomes 7.78, rounds to 8, and lands on 0 (Vertical).
  int idx = static_cast<int>(std::lround(std::fmod(std::fmod(deg, 360.0) + 360.0, 360.0) / 45.0)) % 8;
  return kDirections[static_cast<size_t>(idx)].style;
}

int Fill::gradientVariant() const {
  Resolved r = resolve(*slide_);
  if (!r.fill || xml::localName(r.fill) != "gradFill") return kMixedGradientVariant;
  // Path gradients always read as variant 1. Linear ones read as 1 or 2, so variants 3 and 4
  // written by writeGradient read back as 1 or 2.
  if (xml::child(r.fill, kA, "path")) return 1;
  double deg = xml::child(r.fill, kA, "lin").attribute("ang").as_double(0) / kDrawingMLDegree;
  int idx = static_cast<int>(std::lround(std::fmod(std::fmod(deg, 360.0) + 360.0, 360.0) / 45.0)) % 8;
  return kDirections[static_cast<size_t>(idx)].variant;
}

// These two never read a preset or a degree, whatever the fill holds.
PresetGradient Fill::presetGradientType() const { return PresetGradient::Mixed; }
double Fill::gradientDegree() const { return 0.0; }

// ---------------------------------------------------------------- writing

namespace {

// Replaces the slide's background by <p:bgPr><fill/><effect/></p:bgPr>,
// keeping an effect the background already had.
pugi::xml_node rewriteBackground(SlideData& s, const char* fillLocal) {
  // edit() comes first so that the nodes changed below belong to the slide's own document.
  s.edit();
  pugi::xml_node cSld = s.cSld();
  std::string p = xml::prefixFor(cSld, kP, "p");
  std::string a = xml::prefixFor(cSld, kA, "a");
  pugi::xml_node bg = s.bg();
  std::string effectXml;
  if (!bg) {
    // A slide without p:bg gets one as the first child of p:cSld.
    bg = cSld.prepend_child(xml::qualified(p, "bg").c_str());
  }
  pugi::xml_node oldBgPr = xml::child(bg, kP, "bgPr");
  pugi::xml_node keptEffect;
  // The effect is copied into a separate document before bg's children are removed. The node in
  // the old bgPr would not outlive that removal. When there are several effects, the last
  // effectLst or effectDag wins.
  pugi::xml_document effectHolder;
  if (oldBgPr) {
    for (pugi::xml_node c = oldBgPr.first_child(); c; c = c.next_sibling()) {
      std::string_view l = xml::localName(c);
      if (l == "effectLst" || l == "effectDag") keptEffect = effectHolder.append_copy(c);
    }
  }
  while (pugi::xml_node c = bg.first_child()) bg.remove_child(c);
  pugi::xml_node bgPr = bg.append_child(xml::qualified(p, "bgPr").c_str());
  pugi::xml_node fill = bgPr.append_child(xml::qualified(a, fillLocal).c_str());
  // p:bgPr always ends with an effect after the fill: the kept one, or an empty effectLst.
  if (keptEffect) {
    bgPr.append_copy(keptEffect);
  } else {
    bgPr.append_child(xml::qualified(a, "effectLst").c_str());
  }
  // The returned fill element is empty. Callers add its colours and attributes.
  return fill;
}

std::string withAlpha(const std::string& color, double transparency) {
  // Replace or add <a:alpha> inside a canonical colour.
  pugi::xml_document d;
  std::string wrapped = "<r xmlns:a=\"" + std::string(kA) + "\">" + color + "</r>";
  // Text that does not parse, or that holds no element, is returned unchanged.
  if (!d.load_buffer(wrapped.data(), wrapped.size())) return color;
  pugi::xml_node c = firstElement(d.document_element());
  if (!c) return color;
  for (pugi::xml_node x = c.first_child(); x;) {
    pugi::xml_node next = x.next_sibling();
    // The next sibling is saved before removal, because a removed node cannot be stepped past.
    // Every alpha is removed, not only the first.
    if (xml::localName(x) == "alpha") c.remove_child(x);
    x = next;
  }
  // Transparency 0 leaves no alpha at all. For example, 0.25 writes a val of 0.75 times
  // kDrawingMLWhole.
  if (transparency > 0) {
    c.append_child("a:alpha").append_attribute("val").set_value(
        static_cast<long long>(std::lround((1.0 - transparency) * kDrawingMLWhole)));
  }
  return canonicalColor(c);
}

// Scheme colours used when a fill is built with no colour known: accent1 for the fore colour, bg1
// for the back colour.
std::string defaultFore() { return "<a:schemeClr val=\"accent1\"/>"; }
std::string defaultBack() { return "<a:schemeClr val=\"bg1\"/>"; }

void writeGradient(SlideData& s, const std::vector<std::pair<int, std::string>>& stops, GradientStyle style,
                   int variant) {
  // Takes stops as pairs of position and canonical colour. The new gradient replaces the whole
  // background, keeping only its effect.
  pugi::xml_node grad = rewriteBackground(s, "gradFill");
  grad.append_attribute("rotWithShape").set_value("1");
  std::string a = xml::prefixFor(grad, kA, "a");
  pugi::xml_node lst = grad.append_child(xml::qualified(a, "gsLst").c_str());
  // Variants 3 and 4 mirror the colours about the middle.
  std::vector<std::pair<int, std::string>> all = stops;
  if (variant == 3 || variant == 4) {
    all.clear();
    // Mirroring halves each position and then walks back over all stops but the last. From
    // {0,F},{W,B} this gives {0,F},{W/2,B},{W,F}: the fore colour at both ends and the back colour
    // in the middle.
    for (const auto& [pos, c] : stops) all.emplace_back(pos / 2, c);
    for (auto it = stops.rbegin() + 1; it != stops.rend(); ++it)
      all.emplace_back(kDrawingMLWhole - it->first / 2, it->second);
  }
  for (const auto& [pos, color] : all) {
    pugi::xml_node gs = lst.append_child(xml::qualified(a, "gs").c_str());
    gs.append_attribute("pos").set_value(pos);
    appendColor(gs, color);
  }
  // Path styles have no angle. FromCenter draws a circle, while FromCorner and FromTitle draw a
  // rect, which is why FromTitle later reads as FromCorner.
  if (style == GradientStyle::FromCenter || style == GradientStyle::FromCorner || style == GradientStyle::FromTitle) {
    pugi::xml_node path = grad.append_child(xml::qualified(a, "path").c_str());
    path.append_attribute("path").set_value(style == GradientStyle::FromCenter ? "circle" : "rect");
    pugi::xml_node ftr = path.append_child(xml::qualified(a, "fillToRect").c_str());
    int l = kDrawingMLWhole / 2, t = kDrawingMLWhole / 2;
    // Variants 1 to 4 start at the top-left, top-right, bottom-left and bottom-right corner.
    // Variant 2 gives l=W, t=0, r=0, b=W. Other path styles keep the centre at W/2 on each side.
    if (style == GradientStyle::FromCorner) {
      l = (variant == 2 || variant == 4) ? kDrawingMLWhole : 0;
      t = (variant >= 3) ? kDrawingMLWhole : 0;
    }
    ftr.append_attribute("l").set_value(l);
    ftr.append_attribute("t").set_value(t);
    ftr.append_attribute("r").set_value(kDrawingMLWhole - l);
    ftr.append_attribute("b").set_value(kDrawingMLWhole - t);
    return;
  }
  // Linear variants 3 and 4 use the same angle as 1 and 2. Only their stops differ.
  int v = (variant == 2 || variant == 4) ? 2 : 1;
  for (const auto& d : kDirections) {
    if (d.style == style && d.variant == v) {
      pugi::xml_node lin = grad.append_child(xml::qualified(a, "lin").c_str());
      // The angle in DrawingML units. For example, 90 degrees becomes 90 * kDrawingMLDegree.
      lin.append_attribute("ang").set_value(static_cast<long long>(d.degrees) * kDrawingMLDegree);
      lin.append_attribute("scaled").set_value("0");
      return;
    }
  }
  // Reached only for a style with no linear entry in kDirections.
  throw Failure("Invalid gradient style " + std::to_string(officeNumber(style)));
}

void checkGradientArgs(GradientStyle style, int variant) {
  // Relies on the enum order, Horizontal (1) through FromCenter (7). Mixed (-2) therefore fails
  // this check.
  if (style < GradientStyle::Horizontal || style > GradientStyle::FromCenter) {
    throw Failure("The gradient style " + std::to_string(officeNumber(style)) + " is out of range");
  }
  if (variant < 1 || variant > 4) throw Failure("The gradient variant " + std::to_string(variant) + " is out of range");
}

// The fill as the slide's own document has it, made for a change about to
// be made: until then the slide reads its source part.
Resolved resolveForChange(SlideData& s) {
  // Nodes resolved before edit() may point into the source part's parse. Writers must take their
  // nodes from this result.
  s.edit();
  return resolve(s);
}

}  // namespace

void Fill::setVisible(bool v) {
  // Setting the current state changes nothing and leaves the slide unedited.
  if (v == visible()) return;
  if (!v) {
    rewriteBackground(*slide_, "noFill");
    return;
  }
  // The colour is read before rewriteBackground, which discards the fill it comes from. A shown
  // background with no known colour gets bg1.
  std::string fore = foreColor().xml;
  pugi::xml_node solid = rewriteBackground(*slide_, "solidFill");
  appendColor(solid, fore.empty() ? defaultBack() : fore);
}

void Fill::setForeColor(const ColorFormat& c) {
  if (c == foreColor()) return;
  // Recorded first, so the colour reads back even when the fill below has no slot for it (picture,
  // no fill, no p:bg).
  slide_->pending.fore = c.xml;
  const Resolved seen = resolve(*slide_);
  // A copy: making the slide's own document lets go of the parse `seen` reads.
  const std::string l(seen.fill ? xml::localName(seen.fill) : std::string_view());
  // Fills without a fore colour return here before any edit, so the slide stays unmodified.
  if (!seen.bgRef && l != "solidFill" && l != "pattFill" && l != "gradFill") return;
  const Resolved r = resolveForChange(*slide_);
  // Under a theme reference the colour goes into the bgRef, which is the colour the phClr
  // placeholder reads through colorOf.
  if (r.bgRef) {
    replaceColor(r.bgRef, c.xml);
  } else if (l == "solidFill") {
    replaceColor(r.fill, c.xml);
  } else if (l == "pattFill") {
    replaceColor(xml::child(r.fill, kA, "fgClr"), c.xml);
  } else if (auto stops = gradientStops(r.fill); !stops.empty()) {
    // The fore colour of a gradient is its lowest-positioned stop.
    replaceColor(stops.front(), c.xml);
  }
}

void Fill::setBackColor(const ColorFormat& c) {
  if (c == backColor()) return;
  slide_->pending.back = c.xml;
  const Resolved seen = resolve(*slide_);
  // A copy: making the slide's own document lets go of the parse `seen` reads.
  const std::string l(seen.fill ? xml::localName(seen.fill) : std::string_view());
  // A slide following a theme style keeps its reference. Only the recorded colour changes, and
  // solid fills have no back colour to write.
  if (seen.bgRef || (l != "pattFill" && l != "gradFill")) return;
  const Resolved r = resolveForChange(*slide_);
  if (l == "pattFill") {
    replaceColor(xml::child(r.fill, kA, "bgClr"), c.xml);
  } else if (auto stops = gradientStops(r.fill); !stops.empty()) {
    // The back colour of a gradient is its highest-positioned stop.
    replaceColor(stops.back(), c.xml);
  }
}

void Fill::setTransparency(double t) {
  // Written as a negated range test so that NaN is rejected too.
  if (!(t >= 0.0 && t <= 1.0)) throw Failure("Transparency must lie between 0 and 1");
  // Differences under 1e-6 count as equal, which absorbs the rounding of alpha to whole DrawingML
  // units.
  if (std::fabs(t - transparency()) < 1e-6) return;
  const Resolved seen = resolve(*slide_);
  if (!seen.fill || xml::localName(seen.fill) != "solidFill") return;
  // The colour is built from foreColor, which already substitutes the bgRef's colour for the
  // placeholder. The alpha then lands in the bgRef when there is one, and in the fill otherwise.
  const std::string color = withAlpha(foreColor().xml, t);
  const Resolved r = resolveForChange(*slide_);
  replaceColor(r.bgRef ? r.bgRef : r.fill, color);
}

void Fill::solid() {
  if (type() == FillType::Solid && visible()) return;
  std::string fore = foreColor().xml;
  pugi::xml_node solid = rewriteBackground(*slide_, "solidFill");
  // Unlike setVisible, a solid fill with no known colour takes accent1.
  appendColor(solid, fore.empty() ? defaultFore() : fore);
}

void Fill::patterned(Pattern pattern) {
  // The pattern is checked first, so Mixed and out-of-range values throw even when the slide is
  // unchanged.
  const char* prst = nullptr;
  for (const auto& [p, name] : kPatterns) {
    if (p == pattern) prst = name;
  }
  if (!prst) throw Failure("The pattern " + std::to_string(officeNumber(pattern)) + " is out of range");
  if (type() == FillType::Patterned && this->pattern() == pattern) return;
  // Both colours are read before the rewrite discards the fill they come from.
  std::string fore = foreColor().xml, back = backColor().xml;
  pugi::xml_node patt = rewriteBackground(*slide_, "pattFill");
  patt.append_attribute("prst").set_value(prst);
  std::string a = xml::prefixFor(patt, kA, "a");
  appendColor(patt.append_child(xml::qualified(a, "fgClr").c_str()), fore.empty() ? defaultFore() : fore);
  appendColor(patt.append_child(xml::qualified(a, "bgClr").c_str()), back.empty() ? defaultBack() : back);
}

void Fill::twoColorGradient(GradientStyle style, int variant) {
  checkGradientArgs(style, variant);
  if (type() == FillType::Gradient && gradientColorType() == GradientColorType::TwoColors && gradientStyle() == style &&
      gradientVariant() == variant) {
    return;  // already this gradient; rebuilding would lose its exact stops
  }
  std::string fore = foreColor().xml, back = backColor().xml;
  // Fore colour at position 0 and back colour at kDrawingMLWhole, with the default scheme colours
  // where none is known.
  writeGradient(*slide_,
                {{0, fore.empty() ? defaultFore() : fore}, {kDrawingMLWhole, back.empty() ? defaultBack() : back}},
                style, variant);
}

void Fill::oneColorGradient(GradientStyle style, int variant, double degree) {
  checkGradientArgs(style, variant);
  // The negated test also rejects NaN.
  if (!(degree >= 0.0 && degree <= 1.0)) throw Failure("The gradient degree must lie between 0 and 1");
  // A gradient of one stop (or none) reads as a one-colour gradient; when
  // it already reads as the one asked for (as the paste of a slide carries
  // its own), rebuilding it would run its colour into black.
  if (type() == FillType::Gradient && gradientColorType() == GradientColorType::OneColor && gradientStyle() == style &&
      gradientVariant() == variant && gradientDegree() == degree) {
    return;
  }
  std::string fore = foreColor().xml;
  if (fore.empty()) fore = defaultFore();
  // Degree 0 runs to black, 1 to white, 0.5 to the colour itself.
  pugi::xml_document d;
  std::string wrapped = "<r xmlns:a=\"" + std::string(kA) + "\">" + fore + "</r>";
  d.load_buffer(wrapped.data(), wrapped.size());
  pugi::xml_node c = firstElement(d.document_element());
  // Below 0.5 only the luminance is scaled: degree 0.25 gives lumMod W/2, and 0 gives black. Above
  // 0.5, degree 0.75 gives lumMod W/2 with lumOff W/2, and 1 gives lumMod 0 with lumOff W, which
  // is white. These transforms come after any the colour already had.
  if (degree < 0.5) {
    c.append_child("a:lumMod")
        .append_attribute("val")
        .set_value(static_cast<long long>(std::lround(degree * 2 * kDrawingMLWhole)));
  } else if (degree > 0.5) {
    long long off = std::lround((degree - 0.5) * 2 * kDrawingMLWhole);
    c.append_child("a:lumMod").append_attribute("val").set_value(kDrawingMLWhole - off);
    c.append_child("a:lumOff").append_attribute("val").set_value(off);
  }
  writeGradient(*slide_, {{0, fore}, {kDrawingMLWhole, canonicalColor(c)}}, style, variant);
}

void Fill::presetGradient(GradientStyle style, int variant, PresetGradient colors) {
  checkGradientArgs(style, variant);
  // No fill reads as a preset gradient (their stops are stored like any
  // other's), so a paste never asks for one.
  if (type() == FillType::Gradient && presetGradientType() == colors) return;
  // Reached unless the fill is already a gradient and `colors` is Mixed, since presetGradientType
  // always reads Mixed.
  throw Failure("The preset gradient " + std::to_string(officeNumber(colors)) +
                " is not available: this engine ships no preset gradients; use TwoColorGradient");
}

void Fill::presetTextured(PresetTexture texture) {
  // Only a textured fill asked for Mixed returns. Every other request throws.
  if (type() == FillType::Textured && presetTexture() == texture) return;
  throw Failure("The preset texture " + std::to_string(officeNumber(texture)) +
                " is not available: this engine ships no texture pictures; use UserPicture with a picture file");
}

void Fill::userPicture(const std::string& pictureFile) {
  // The picture the engine itself just drew from this very slide's
  // background: carry the source's own picture fill across, untouched,
  // instead of a redrawn copy.
  const std::shared_ptr<Session> session = Session::of(*slide_->deck);
  // The export is looked up by path and fileIdentity. It counts only for this deck and slide part,
  // and only while the background's serialised XML still equals what was exported.
  if (const ExportedBackground* e = session->findExport(pictureFile, fileIdentity(pictureFile))) {
    if (e->deck.lock() == slide_->deck && e->slidePart == slide_->part) {
      pugi::xml_node bg = slide_->bg();
      const std::string current = bg ? xml::serialize(bg) : std::string();
      if (current == e->bgXml) return;
    }
  }
  std::ifstream in(pictureFile, std::ios::binary);
  // The whole file is read before the size limit from the package's limits is checked.
  if (!in) throw Failure(FailureKind::CannotRead, "The picture file " + pictureFile + " cannot be read");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() > slide_->deck->pkg->limits().maxPictureBytes) {
    throw Failure(FailureKind::Other, "The picture file " + pictureFile + " is too large");
  }
  QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buf(&data);
  // QImageReader has only a buffer and no file name, so the format comes from the bytes, whatever
  // the extension.
  QImageReader reader(&buf);
  QByteArray format = reader.format().toLower();
  struct Kind {
    const char* fmt;
    const char* ext;
    const char* ct;
  };
  static const Kind kinds[] = {{"png", "png", "image/png"},   {"jpeg", "jpeg", "image/jpeg"},
                               {"jpg", "jpeg", "image/jpeg"}, {"gif", "gif", "image/gif"},
                               {"bmp", "bmp", "image/bmp"},   {"tiff", "tiff", "image/tiff"}};
  const Kind* kind = nullptr;
  for (const auto& k : kinds) {
    if (format == k.fmt) kind = &k;
  }
  if (!kind || !reader.canRead()) {
    throw Failure(FailureKind::Other, "The file " + pictureFile + " is not a picture that a presentation can hold");
  }
  ExtraPart part;
  // The relationship id is taken before the XML is written, so r:embed names the part stored in
  // `extras`.
  part.relId = slide_->newRelId();
  part.relType = std::string(opc::reltype::kImage);
  part.bytes = std::move(bytes);
  part.extension = kind->ext;
  part.contentType = kind->ct;
  pugi::xml_node blip = rewriteBackground(*slide_, "blipFill");
  // dpi 0 and an empty srcRect keep the whole picture. stretch with an empty fillRect spreads it
  // over the full slide.
  blip.append_attribute("dpi").set_value("0");
  blip.append_attribute("rotWithShape").set_value("1");
  std::string a = xml::prefixFor(blip, kA, "a");
  std::string r = xml::prefixFor(blip, kR, "r");
  blip.append_child(xml::qualified(a, "blip").c_str())
      .append_attribute(xml::qualified(r, "embed").c_str())
      .set_value(part.relId.c_str());
  blip.append_child(xml::qualified(a, "srcRect").c_str());
  blip.append_child(xml::qualified(a, "stretch").c_str()).append_child(xml::qualified(a, "fillRect").c_str());
  // The bytes are kept with the slide only after its background has been rewritten to point at
  // them.
  slide_->extras.push_back(std::move(part));
}

}  // namespace orvanta::engine
