// Drawing a slide that shows nothing but its background, for Slide.Export.

#include <png.h>

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTransform>
#include <fstream>

#include "error_trap.h"
#include "session.h"
#include "slide_data.h"
#include "xml_util.h"

namespace orvanta::engine {

namespace {

constexpr std::string_view kP = opc::ns::kPresentationML;
constexpr std::string_view kA = opc::ns::kDrawingML;
constexpr std::string_view kR = opc::ns::kRelationships;

[[noreturn]] void cannotDraw(const std::string& why) {
  throw Failure(FailureKind::Other, "This slide cannot be drawn as a picture: " + why);
}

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

// Slides are drawn at 96 pixels to the inch, 9525 EMU each.
constexpr double kEmuPerPixel = 9525.0;

double pct(pugi::xml_node n, const char* attr) { return n.attribute(attr).as_double(0) / kDrawingMLWhole; }

// The picture of a blip fill, or a null image when the presentation holds
// none: a picture linked to a file outside it is drawn as a reader that
// does not follow links shows it, and the linked file is never read (it
// may name anything on the user's machine); a missing one as a reader
// shows it too. The piece keeps the link, or leaves out the missing
// reference, either way without a redrawn copy.
QImage decodeBlip(const Deck& deck, const std::string& ownerPart, pugi::xml_node blipFill) {
  pugi::xml_node blip = xml::child(blipFill, kA, "blip");
  std::string id = xml::attribute(blip, kR, "embed").value();
  if (id.empty()) return {};
  const opc::Relationship* rel = deck.pkg->relationship(ownerPart, id);
  const opc::PartInfo* pic = rel ? deck.pkg->findTarget(*rel) : nullptr;
  if (!pic) return {};
  std::string bytes = deck.pkg->read(*pic, deck.pkg->limits().maxPictureBytes);
  QImage img = QImage::fromData(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (img.isNull()) cannotDraw("its background picture " + pic->name + " is in a format the engine cannot decode");
  return img;
}

// PNG through libpng without row filters or compression: the picture lives
// for a moment only, and choosing filters and deflating took most of a cut.
QByteArray encodePng(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_RGB888);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) throw Failure("The picture of the slide cannot be encoded");
  png_infop info = png_create_info_struct(png);
  QByteArray out;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    throw Failure("The picture of the slide cannot be encoded");
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t size) {
        static_cast<QByteArray*>(png_get_io_ptr(p))
            ->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 0);
  png_write_info(png, info);
  for (int y = 0; y < image.height(); ++y) {
    png_write_row(png, const_cast<png_bytep>(image.constScanLine(y)));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

void writeFile(const std::string& path, const QByteArray& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.constData(), bytes.size());
  out.close();
  if (!out) throw Failure(FailureKind::CannotWrite, "The picture file " + path + " cannot be written");
}

}  // namespace

void renderSlideBackground(const SlideData& s, const std::string& pngPath, Session& session) {
  if (!everyShapeHidden(s)) cannotDraw("it shows shapes; only a slide showing nothing but its background can be drawn");
  pugi::xml_attribute sm = s.view().document_element().attribute("showMasterSp");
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
    fill = deck.themeBackgroundStyle(owner, ref.attribute("idx").as_int() - kThemeBackgroundIdxBase);
  }
  if (!fill || xml::localName(fill) != "blipFill") cannotDraw("its background is not a picture");

  const std::string fillText = xml::serialize(fill);
  std::string bgText = xml::serialize(bg);
  const opc::Relationship* blipRel =
      deck.pkg->relationship(owner, xml::attribute(xml::child(fill, kA, "blip"), kR, "embed").value());
  const std::string key = (blipRel ? blipRel->resolved : std::string()) + "|" + fillText;
  // Slides often share one background picture: its drawing is kept in the
  // session for the next slide that shows the same fill.
  QByteArray png;
  if (const QByteArray* cached = session.cachedDrawing(s.deck, key)) png = *cached;
  if (png.isEmpty()) {
    const double slideW = static_cast<double>(deck.slideCx) / kEmuPerPixel;
    const double slideH = static_cast<double>(deck.slideCy) / kEmuPerPixel;
    const double scale = 1.0;
    QSize size(static_cast<int>(slideW * scale + 0.5), static_cast<int>(slideH * scale + 0.5));
    pugi::xml_node srcRect = xml::child(fill, kA, "srcRect");
    double l = pct(srcRect, "l"), t = pct(srcRect, "t"), r = pct(srcRect, "r"), b = pct(srcRect, "b");
    QImage src = decodeBlip(deck, owner, fill);
    if (src.isNull()) {
      // Nothing to draw: a see-through pixel leaves the slide white.
      src = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
      src.fill(Qt::transparent);
    }
    QRectF from(l * src.width(), t * src.height(), (1 - l - r) * src.width(), (1 - t - b) * src.height());
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) cannotDraw("the picture would be too large");
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (pugi::xml_node tile = xml::child(fill, kA, "tile")) {
      // Tile scale is in thousandths of a percent; offsets in EMU.
      double sx = tile.attribute("sx").as_double(kDrawingMLWhole) / kDrawingMLWhole;
      double sy = tile.attribute("sy").as_double(kDrawingMLWhole) / kDrawingMLWhole;
      double px = size.width() / static_cast<double>(deck.slideCx);
      QTransform tr;
      tr.translate(tile.attribute("tx").as_double(0) * px, tile.attribute("ty").as_double(0) * px);
      tr.scale(sx * scale, sy * scale);
      QBrush brush(src);
      brush.setTransform(tr);
      painter.fillRect(QRect(QPoint(0, 0), size), brush);
    } else {
      pugi::xml_node fr = xml::child(xml::child(fill, kA, "stretch"), kA, "fillRect");
      double fl = pct(fr, "l"), ft = pct(fr, "t"), fR = pct(fr, "r"), fb = pct(fr, "b");
      QRectF to(fl * size.width(), ft * size.height(), (1 - fl - fR) * size.width(), (1 - ft - fb) * size.height());
      painter.drawImage(to, src, from);
    }
    painter.end();
    src = QImage();  // the decoded picture is not needed for encoding
    png = encodePng(out);
    session.keepDrawing(s.deck, key, png);
  }
  writeFile(pngPath, png);
  session.rememberExport(pngPath, ExportedBackground{fileIdentity(pngPath), s.deck, s.part, std::move(bgText)});
}

}  // namespace orvanta::engine
