// Drawing a slide that shows nothing but its background, for Slide.Export.

#include "app/error_report.h"
#include "split/deck.h"
#include "split/xml_util.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTransform>

#include <fstream>

namespace orvanta::engine {

namespace {

// kR qualifies the embed id that points a picture fill at its part.
constexpr std::string_view kP = opc::ns::kPresentationML;
constexpr std::string_view kA = opc::ns::kDrawingML;
constexpr std::string_view kR = opc::ns::kRelationships;

// Every refusal below ends the export through here, so each message shares one lead and names only
// its reason.
[[noreturn]] void cannotDraw(const std::string& why) {
  throw Failure("This slide cannot be drawn as a picture: " + why);
}

// Counts each top-level element of the shape tree except the group's own properties and extension
// list; the walk sets hidden from the first cNvPr it reaches. A tree with no shapes counts as all
// hidden.
bool everyShapeHidden(const SlideData& s) {
  bool allHidden = true;
  for (pugi::xml_node c = s.spTree().first_child(); c; c = c.next_sibling()) {
    std::string_view l = xml::localName(c);
    if (c.type() != pugi::node_element || l == "nvGrpSpPr" || l == "grpSpPr" || l == "extLst") continue;
    bool hidden = false;
    xml::walk(c, [&](pugi::xml_node n) {
      if (xml::localName(n) == "cNvPr") {
        hidden = n.attribute("hidden").as_bool(false);
        return false;
      }
      return !hidden;
    });
    allHidden = allHidden && hidden;
  }
  return allHidden;
}

// DrawingML fractions are in thousandths of a percent: 25000 gives 0.25. A missing attribute, or a
// missing node, gives 0, which means no crop or inset.
double pct(pugi::xml_node n, const char* attr) { return n.attribute(attr).as_double(0) / 100000.0; }

// Relationship ids belong to the part that holds them, so ownerPart must be the part the fill came
// from: the slide, or the theme for a theme background.
QImage decodeBlip(const Deck& deck, const std::string& ownerPart, pugi::xml_node blipFill) {
  pugi::xml_node blip = xml::child(blipFill, kA, "blip");
  std::string id = xml::attribute(blip, kR, "embed").value();
  if (id.empty()) cannotDraw("its background picture is linked, not embedded");
  const opc::Relationship* rel = deck.pkg->relationship(ownerPart, id);
  if (!rel || !rel->pointsToPart()) cannotDraw("its background names a picture that the presentation does not hold");
  const opc::PartInfo* pic = deck.pkg->find(rel->resolved);
  if (!pic) cannotDraw("its background picture " + rel->resolved + " is missing");
  std::string bytes = deck.pkg->read(*pic, deck.pkg->limits().maxPictureBytes);
  QImage img = QImage::fromData(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (img.isNull()) cannotDraw("its background picture " + rel->resolved + " is in a format the engine cannot decode");
  return img;
}

}  // namespace

void renderSlideBackground(const SlideData& s, const std::string& pngPath) {
  if (!everyShapeHidden(s)) cannotDraw("it shows shapes; only a slide showing nothing but its background can be drawn");
  pugi::xml_attribute sm = s.dom().document_element().attribute("showMasterSp");
  // Only an explicit showMasterSp of false passes; an absent attribute means the master's shapes
  // show.
  if (!sm || sm.as_bool(true)) cannotDraw("it shows its master's shapes");

  const Deck& deck = *s.deck;
  pugi::xml_node bg = s.bg();
  if (!bg) cannotDraw("it has no background of its own");
  pugi::xml_node fill;
  std::string owner = s.part;
  if (pugi::xml_node bgPr = xml::child(bg, kP, "bgPr")) {
    for (pugi::xml_node c = bgPr.first_child(); c && !fill; c = c.next_sibling()) {
      if (c.type() == pugi::node_element) fill = c;
    }
  } else if (pugi::xml_node ref = xml::child(bg, kP, "bgRef")) {
    owner = deck.themeOfMaster(deck.masterOfLayout(deck.layoutOfSlide(s.part)));
    fill = deck.themeBackgroundStyle(owner, ref.attribute("idx").as_int() - 1000);
  }
  if (!fill || xml::localName(fill) != "blipFill") cannotDraw("its background is not a picture");

  // Pixel size: the slide at 96 dpi, or up to twice that when the picture
  // has more detail.
  const double slideW = static_cast<double>(deck.slideCx) / 9525.0;
  // 9525 EMU make one pixel at 96 dpi: a 12192000 by 6858000 EMU slide is 1280 by 720.
  const double slideH = static_cast<double>(deck.slideCy) / 9525.0;
  QImage src = decodeBlip(deck, owner, fill);
  pugi::xml_node srcRect = xml::child(fill, kA, "srcRect");
  double l = pct(srcRect, "l"), t = pct(srcRect, "t"), r = pct(srcRect, "r"), b = pct(srcRect, "b");
  QRectF from(l * src.width(), t * src.height(), (1 - l - r) * src.width(), (1 - t - b) * src.height());
  // The crop's lesser ratio to the slide, held between 1 and 2: a 3840 by 2160 crop over a 1280 by
  // 720 slide gives 3, so 2; an 800 by 600 crop gives 1.
  double scale = std::max(1.0, std::min(from.width() / slideW, from.height() / slideH));
  scale = std::min(scale, 2.0);
  QSize size(static_cast<int>(slideW * scale + 0.5), static_cast<int>(slideH * scale + 0.5));
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) cannotDraw("the picture would be too large");
  // Transparent parts of the picture end up on white.
  out.fill(Qt::white);
  QPainter painter(&out);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Tiling paints the whole decoded picture: the srcRect crop is used only by the stretch branch.
  if (pugi::xml_node tile = xml::child(fill, kA, "tile")) {
    // Tile scale is in thousandths of a percent; offsets in EMU.
    double sx = tile.attribute("sx").as_double(100000) / 100000.0;
    double sy = tile.attribute("sy").as_double(100000) / 100000.0;
    // Output pixels per EMU, turning the tile's EMU offsets into pixels.
    double px = size.width() / static_cast<double>(deck.slideCx);
    QTransform tr;
    tr.translate(tile.attribute("tx").as_double(0) * px, tile.attribute("ty").as_double(0) * px);
    tr.scale(sx * scale, sy * scale);
    QBrush brush(src);
    brush.setTransform(tr);
    painter.fillRect(QRect(QPoint(0, 0), size), brush);
  } else {
    // Without a stretch or fillRect every inset is 0 and the picture fills the whole output.
    pugi::xml_node fr = xml::child(xml::child(fill, kA, "stretch"), kA, "fillRect");
    double fl = pct(fr, "l"), ft = pct(fr, "t"), fR = pct(fr, "r"), fb = pct(fr, "b");
    QRectF to(fl * size.width(), ft * size.height(), (1 - fl - fR) * size.width(), (1 - ft - fb) * size.height());
    painter.drawImage(to, src, from);
  }
  // Painting must end before the image is saved.
  painter.end();
  // Light compression: the picture is written and read back at once.
  if (!out.save(QString::fromStdString(pngPath), "PNG", 80)) {
    throw Failure("The picture file " + pngPath + " cannot be written");
  }

  // The digest is taken from the bytes as they lie on disk, not from the image in memory.
  std::ifstream in(pngPath, std::ios::binary);
  std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct W : pugi::xml_writer {
    std::string s;
    void write(const void* p, size_t n) override { s.append(static_cast<const char*>(p), n); }
  } w;
  bg.print(w, "", pugi::format_raw);
  // Recorded under the PNG's path: the file's digest, the deck, the slide's part and its
  // background XML.
  rememberExport(pngPath, ExportedBackground{digestOf(written), s.deck, s.part, std::move(w.s)});
}

}  // namespace orvanta::engine
