/*
 * Builds a complete presentation package from a Deck and writes it as a zip of Open XML parts.
 * writeDeck checks the deck, renders only the pictures slides refer to into scratch files on
 * several threads, then adds the theme, master, layouts, the optional notes master, each slide
 * with its notes page and relationship file, and finally the presentation and document-property
 * parts before closing the package. Each part's XML is built as a string by a small free function.
 * SlideBuilder keeps per-slide state (the next shape id and a cache of picture relationships) and
 * adds image and chart relationships to the slide's Relationships as it writes shapes. Several
 * values must agree across parts: footer placeholder idx numbers, field ids, layout ids under the
 * master id, and the table style id.
 */
#include "pptx_writer.h"

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "chart_part.h"
#include "layouts.h"
#include "pictures.h"
#include "xml_text.h"
#include "zip_package.h"

namespace orvanta::deckgen {
namespace {

namespace ct {
// Content types passed to pkg.addXml for each kind of part; relationship parts are added without
// one.
constexpr const char* kPresentation =
    "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml";
constexpr const char* kSlide = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";
constexpr const char* kLayout = "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml";
constexpr const char* kMaster = "application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml";
constexpr const char* kNotesMaster = "application/vnd.openxmlformats-officedocument.presentationml.notesMaster+xml";
constexpr const char* kNotesSlide = "application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml";
constexpr const char* kTheme = "application/vnd.openxmlformats-officedocument.theme+xml";
constexpr const char* kPresProps = "application/vnd.openxmlformats-officedocument.presentationml.presProps+xml";
constexpr const char* kViewProps = "application/vnd.openxmlformats-officedocument.presentationml.viewProps+xml";
constexpr const char* kTableStyles = "application/vnd.openxmlformats-officedocument.presentationml.tableStyles+xml";
constexpr const char* kCore = "application/vnd.openxmlformats-package.core-properties+xml";
constexpr const char* kApp = "application/vnd.openxmlformats-officedocument.extended-properties+xml";
}  // namespace ct

// PowerPoint gives every slide-number field of a deck the same id as the
// master's; any fixed GUID does.
constexpr const char* kSlideNumberFieldId = "{3A5C1E2F-7B44-4C2A-9D1E-0F6B8C2D4A10}";
// Used by the date fields of the master, the layouts and the notes master, so every date field in
// the deck carries one id.
constexpr const char* kDateFieldId = "{8D0A51B3-6C1E-4F77-A2B9-5E3D7C9F1B24}";
// Written both into each table's tblPr and as the default in tableStyles.xml, so the two always
// name the same style.
constexpr const char* kTableStyleId = "{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}";
// Id of the single slide master in presentation.xml; the master's layout ids continue from it
// (base + 1, base + 2, ...), so master and layout ids never collide.
constexpr long long kMasterIdBase = 2147483648LL;

// Normal colour map: background slots take the light theme colours and text slots the dark ones;
// the slide master and the notes master both use it.
constexpr const char* kLightMap =
    " bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" accent2=\"accent2\""
    " accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\""
    " hlink=\"hlink\" folHlink=\"folHlink\"";
// The same map with light and dark swapped; build() writes it as an override on slides whose
// background is marked dark, so their text turns light without a second master.
constexpr const char* kDarkMap =
    " bg1=\"dk1\" tx1=\"lt1\" bg2=\"dk2\" tx2=\"lt2\" accent1=\"accent1\" accent2=\"accent2\""
    " accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\""
    " hlink=\"hlink\" folHlink=\"folHlink\"";

// Group header that opens every shape tree; it takes shape id 1, which is why each part numbers
// its own shapes from 2.
const std::string kGroupHeader =
    "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
    "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/>"
    "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>";

// The default "a" prefix gives the transform used inside shape properties; graphic frames for
// tables and charts pass "p", because their transform sits directly in the frame.
std::string xfrm(const Rect& r, const char* prefix = "a") {
  const std::string p = prefix;
  return "<" + p + ":xfrm><a:off" + attr("x", r.x) + attr("y", r.y) + "/><a:ext" + attr("cx", r.cx) + attr("cy", r.cy) +
         "/></" + p + ":xfrm>";
}

// rPrAttrs are appended to the run-properties tag, and a non-empty rPrBody (such as a fill) turns
// the self-closed rPr into an element that holds it. The text is escaped here, so callers pass raw
// text.
std::string run(const std::string& text, const std::string& rPrAttrs = {}, const std::string& rPrBody = {}) {
  std::string s = "<a:r><a:rPr lang=\"en-US\"" + rPrAttrs + " dirty=\"0\"";
  s += rPrBody.empty() ? "/>" : ">" + rPrBody + "</a:rPr>";
  return s + "<a:t>" + xmlEscape(text) + "</a:t></a:r>";
}

// Writes one a:p per Paragraph; pPrAttrs and a non-zero level go into a pPr, which is left out
// when both are empty, and bold adds b="1" to the run attributes.
std::string paragraphsXml(const std::vector<Paragraph>& paras, const std::string& rPrAttrs = {},
                          const std::string& pPrAttrs = {}) {
  std::string s;
  for (const auto& p : paras) {
    s += "<a:p>";
    std::string ppr = pPrAttrs;
    if (p.level > 0) ppr += attr("lvl", p.level);
    if (!ppr.empty()) s += "<a:pPr" + ppr + "/>";
    // An empty paragraph gets only an end-of-paragraph mark, keeping a blank line without writing
    // an empty run.
    if (p.text.empty())
      s += "<a:endParaRPr lang=\"en-US\" dirty=\"0\"/>";
    else
      s += run(p.text, rPrAttrs + (p.bold ? " b=\"1\"" : ""));
    s += "</a:p>";
  }
  // A DrawingML text body needs at least one paragraph, so an empty list still writes one blank
  // paragraph.
  if (paras.empty()) s += "<a:p><a:endParaRPr lang=\"en-US\" dirty=\"0\"/></a:p>";
  return s;
}

// Splits on '\n' into level-0, non-bold paragraphs: "a\n\nb" gives three with an empty middle one,
// a trailing newline adds none, and an empty string gives an empty vector, which paragraphsXml
// turns into one blank paragraph.
std::vector<Paragraph> splitLines(const std::string& text) {
  std::vector<Paragraph> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back({line, 0, false});
  return out;
}

// Master and layout shapes pass withExtras and get phExtra verbatim; slide shapes pass false and
// keep only orient="vert", and only when phExtra mentions orient.
std::string phTag(const Placeholder& ph, bool withExtras) {
  std::string s = "<p:ph";
  if (*ph.type) s += std::string(" type=\"") + ph.type + "\"";
  if (withExtras)
    s += ph.phExtra;
  else if (std::string(ph.phExtra).find("orient") != std::string::npos)
    s += " orient=\"vert\"";
  if (ph.idx >= 0) s += attr("idx", ph.idx);
  return s + "/>";
}

// Largest rectangle with the picture's aspect ratio that fits in box, centred on both axes.
// Example: a 6000×3000 box and a 400×300 picture give s = min(15, 10) = 10, so the result is
// 4000×3000, placed 1000 in from the left and flush with the top.
Rect fitInside(const Rect& box, int w, int h) {
  const double s = std::min(double(box.cx) / w, double(box.cy) / h);
  const long long cx = static_cast<long long>(w * s), cy = static_cast<long long>(h * s);
  return {box.x + (box.cx - cx) / 2, box.y + (box.cy - cy) / 2, cx, cy};
}

// ---------------------------------------------------------------- theme ---

std::string themeXml(const Theme& t) {
  // Builds the theme from the deck's colours and fonts: dk1 and lt1 follow the system window
  // colours and the other ten colour slots come from Theme. The format scheme is fixed, with three
  // fills, three lines, three effects and three background fills. The master's bgRef idx="1001"
  // selects the first background fill, a plain phClr fill.
  auto clr = [](const char* tag, const std::string& v) {
    return std::string("<a:") + tag + "><a:srgbClr val=\"" + v + "\"/></a:" + tag + ">";
  };
  auto font = [](const char* tag, const std::string& face) {
    return std::string("<a:") + tag + "><a:latin typeface=\"" + xmlEscape(face) +
           "\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:" + tag + ">";
  };
  // A gradient stop at pos in thousandths of a percent (0, 50000 and 100000 are start, middle and
  // end), modifying phClr, which each shape that references the style replaces with its own
  // colour.
  auto stop = [](int pos, const char* mods) {
    return "<a:gs pos=\"" + n(pos) + "\"><a:schemeClr val=\"phClr\">" + mods + "</a:schemeClr></a:gs>";
  };
  const std::string name = xmlEscape(t.name);
  std::string s = kXmlDecl;
  s += std::string("<a:theme xmlns:a=\"") + kNsA + "\" name=\"" + name + "\"><a:themeElements>";
  s += "<a:clrScheme name=\"" + name + "\">";
  s += "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>";
  s += "<a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1>";
  s += clr("dk2", t.dk2) + clr("lt2", t.lt2);
  // accents[0] to accents[5] become accent1 to accent6.
  for (int i = 0; i < 6; ++i) s += clr(("accent" + n(i + 1)).c_str(), t.accents[i]);
  s += clr("hlink", t.hlink) + clr("folHlink", t.folHlink) + "</a:clrScheme>";
  s += "<a:fontScheme name=\"" + name + "\">" + font("majorFont", t.majorFont) + font("minorFont", t.minorFont) +
       "</a:fontScheme>";
  s += "<a:fmtScheme name=\"" + name + "\"><a:fillStyleLst>";
  s += "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
  s += "<a:gradFill rotWithShape=\"1\"><a:gsLst>" +
       stop(0, "<a:lumMod val=\"110000\"/><a:satMod val=\"105000\"/><a:tint val=\"67000\"/>") +
       stop(50000, "<a:lumMod val=\"105000\"/><a:satMod val=\"103000\"/><a:tint val=\"73000\"/>") +
       stop(100000, "<a:lumMod val=\"105000\"/><a:satMod val=\"109000\"/><a:tint val=\"81000\"/>") +
       "</a:gsLst><a:lin ang=\"5400000\" scaled=\"0\"/></a:gradFill>";
  s += "<a:gradFill rotWithShape=\"1\"><a:gsLst>" +
       stop(0, "<a:satMod val=\"103000\"/><a:lumMod val=\"102000\"/><a:tint val=\"94000\"/>") +
       stop(50000, "<a:satMod val=\"110000\"/><a:lumMod val=\"100000\"/><a:shade val=\"100000\"/>") +
       stop(100000, "<a:lumMod val=\"99000\"/><a:satMod val=\"120000\"/><a:shade val=\"78000\"/>") +
       "</a:gsLst><a:lin ang=\"5400000\" scaled=\"0\"/></a:gradFill>";
  s += "</a:fillStyleLst><a:lnStyleLst>";
  // Line widths in EMU at 12700 per point: 0.5, 1 and 1.5 points.
  for (int w : {6350, 12700, 19050})
    s += "<a:ln w=\"" + n(w) +
         "\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
         "<a:prstDash val=\"solid\"/><a:miter lim=\"800000\"/></a:ln>";
  s += "</a:lnStyleLst><a:effectStyleLst>";
  // The first two effect styles are empty and the third is a soft drop shadow.
  s += "<a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle>";
  s += "<a:effectStyle><a:effectLst><a:outerShdw blurRad=\"57150\" dist=\"19050\" dir=\"5400000\" "
       "algn=\"ctr\" rotWithShape=\"0\"><a:srgbClr val=\"000000\"><a:alpha val=\"63000\"/></a:srgbClr>"
       "</a:outerShdw></a:effectLst></a:effectStyle>";
  s += "</a:effectStyleLst><a:bgFillStyleLst>";
  s += "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
  s += "<a:solidFill><a:schemeClr val=\"phClr\"><a:tint val=\"95000\"/><a:satMod val=\"170000\"/>"
       "</a:schemeClr></a:solidFill>";
  s += "<a:gradFill rotWithShape=\"1\"><a:gsLst>" +
       stop(0, "<a:tint val=\"93000\"/><a:satMod val=\"150000\"/><a:shade val=\"98000\"/><a:lumMod val=\"102000\"/>") +
       stop(50000,
            "<a:tint val=\"98000\"/><a:satMod val=\"130000\"/><a:shade val=\"90000\"/><a:lumMod val=\"103000\"/>") +
       stop(100000, "<a:shade val=\"63000\"/><a:satMod val=\"120000\"/>") +
       "</a:gsLst><a:lin ang=\"5400000\" scaled=\"0\"/></a:gradFill>";
  s += "</a:bgFillStyleLst></a:fmtScheme></a:themeElements>";
  s += "<a:objectDefaults/><a:extraClrSchemeLst/></a:theme>";
  return s;
}

// ---------------------------------------------------- text style levels ---

std::string levels(const char* tagPrefix, int firstSize, int step, bool bullets, int minSize,
                   const std::string& fontRef) {
  // Writes the nine level properties lvl1pPr to lvl9pPr. The size shrinks by step per level but
  // never drops below minSize, in hundredths of a point. For example, the body style (2800, step
  // 400, minimum 1800) gives 2800, 2400, 2000, then 1800 for every deeper level. fontRef "mn"
  // points the fonts at the theme's minor font.
  std::string s;
  for (int i = 1; i <= 9; ++i) {
    const int size = std::max(minSize, firstSize - step * (i - 1));
    s += std::string("<a:") + tagPrefix + n(i) + "pPr";
    // Bulleted levels hang the bullet: the left margin is 228600 plus 457200 per level and the
    // first line is indented by -228600, so the bullet sits in the margin and wrapped lines line
    // up with the text. Plain levels only step the margin by 457200 EMU (half an inch).
    if (bullets)
      s += attr("marL", 228600 + (i - 1) * 457200) + " indent=\"-228600\"";
    else
      s += attr("marL", (i - 1) * 457200);
    s += " algn=\"l\" defTabSz=\"914400\" rtl=\"0\" eaLnBrk=\"1\" latinLnBrk=\"0\" hangingPunct=\"1\">";
    if (bullets) {
      // spcPts is in hundredths of a point, so the first level gets 10 points of space before it
      // and deeper levels get 5.
      s += "<a:lnSpc><a:spcPct val=\"90000\"/></a:lnSpc><a:spcBef><a:spcPts val=\"" + n(i == 1 ? 1000 : 500) +
           "\"/></a:spcBef>";
      s += "<a:buFont typeface=\"Arial\" panose=\"020B0604020202020204\"/><a:buChar char=\"&#8226;\"/>";
    }
    s += "<a:defRPr" + attr("sz", size) +
         " kern=\"1200\"><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill>"
         "<a:latin typeface=\"+" +
         fontRef + "-lt\"/><a:ea typeface=\"+" + fontRef + "-ea\"/><a:cs typeface=\"+" + fontRef + "-cs\"/></a:defRPr>";
    s += std::string("</a:") + tagPrefix + n(i) + "pPr>";
  }
  return s;
}

// Presentation-wide fallback text style: nine unbulleted 18-point levels in the minor font,
// because step 0 keeps every level at 1800.
std::string defaultTextStyle() {
  return "<p:defaultTextStyle><a:defPPr><a:defRPr lang=\"en-US\"/></a:defPPr>" +
         levels("lvl", 1800, 0, false, 1800, "mn") + "</p:defaultTextStyle>";
}

// --------------------------------------------------------------- master ---

std::string placeholderShape(int id, const Placeholder& ph, const std::string& name, bool own,
                             const std::string& bodyPrAttrs, const std::string& lst, const std::string& paras) {
  // Emits one master or layout placeholder. own decides whether the shape carries its own
  // rectangle; otherwise spPr stays empty and the geometry is inherited. lst becomes the list
  // style and paras the prompt text.
  std::string s = "<p:sp><p:nvSpPr><p:cNvPr" + attr("id", id) + attr("name", name) +
                  "/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr>" + phTag(ph, true) +
                  "</p:nvPr></p:nvSpPr>";
  s += own ? "<p:spPr>" + xfrm(ph.rect) + "</p:spPr>" : "<p:spPr/>";
  s += "<p:txBody><a:bodyPr" + bodyPrAttrs + "/><a:lstStyle>" + lst + "</a:lstStyle>" + paras + "</p:txBody></p:sp>";
  return s;
}

// Writes the date, footer and slide-number placeholders and advances id by three. On the master
// they get their own rectangles, centred anchoring and 12-point list styles aligned left, centre
// and right. Layouts pass none of these, so their copies inherit them. Names use id - 1, so id 4
// becomes "Date Placeholder 3".
std::string footerPlaceholders(int& id, bool master) {
  // The master numbers them 2-4, layouts 10-12, as PowerPoint does.
  const Placeholder dt{"dt", master ? 2 : 10, kMasterDate, master, "Date Placeholder", " sz=\"half\"", "", "", false};
  const Placeholder ft{"ftr", master ? 3 : 11, kMasterFooter, master, "Footer Placeholder", " sz=\"quarter\"", "", "",
                       false};
  const Placeholder nr{
      "sldNum", master ? 4 : 12, kMasterNumber, master, "Slide Number Placeholder", " sz=\"quarter\"", "", "", false};
  auto small = [](const char* align) {
    return std::string("<a:lvl1pPr algn=\"") + align +
           "\"><a:defRPr sz=\"1200\"><a:solidFill><a:schemeClr val=\"tx1\"><a:tint val=\"75000\"/>"
           "</a:schemeClr></a:solidFill><a:latin typeface=\"+mn-lt\"/></a:defRPr></a:lvl1pPr>";
  };
  std::string s;
  // The text inside a field is only the shown value; the field type tells the reader to replace it
  // with the current date or the slide number.
  const std::string dateText = "<a:p><a:fld id=\"" + std::string(kDateFieldId) +
                               "\" type=\"datetimeFigureOut\"><a:rPr lang=\"en-US\"/><a:t>5/1/2024</a:t></a:fld>"
                               "<a:endParaRPr lang=\"en-US\"/></a:p>";
  const std::string numText = "<a:p><a:fld id=\"" + std::string(kSlideNumberFieldId) +
                              "\" type=\"slidenum\"><a:rPr lang=\"en-US\"/><a:t>&#8249;#&#8250;</a:t></a:fld>"
                              "<a:endParaRPr lang=\"en-US\"/></a:p>";
  const std::string empty = "<a:p><a:endParaRPr lang=\"en-US\"/></a:p>";
  const int a = id++, b = id++, c = id++;
  s += placeholderShape(a, dt, "Date Placeholder " + n(a - 1), master, master ? " anchor=\"ctr\"" : "",
                        master ? small("l") : "", dateText);
  s += placeholderShape(b, ft, "Footer Placeholder " + n(b - 1), master, master ? " anchor=\"ctr\"" : "",
                        master ? small("ctr") : "", empty);
  s += placeholderShape(c, nr, "Slide Number Placeholder " + n(c - 1), master, master ? " anchor=\"ctr\"" : "",
                        master ? small("r") : "", numText);
  return s;
}

// Builds the single slide master. It holds title and body placeholders, the three footer
// placeholders, an accent band and, when logoRel is non-empty, a logo picture, followed by the
// layout id list and the text styles that layouts and slides inherit. Layout ids are given by
// position, so layoutRels must follow the order of the layout files.
std::string masterXml(const std::vector<std::string>& layoutRels, const std::string& logoRel) {
  std::string s = kXmlDecl;
  s += "<p:sldMaster" + pmlNamespaces() +
       "><p:cSld><p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/>"
       "</p:bgRef></p:bg><p:spTree>" +
       kGroupHeader;
  s += "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title Placeholder 1\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/>"
       "</p:cNvSpPr><p:nvPr><p:ph type=\"title\"/></p:nvPr></p:nvSpPr><p:spPr>" +
       xfrm(kMasterTitle) +
       "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr vert=\"horz\" "
       "lIns=\"91440\" tIns=\"45720\" rIns=\"91440\" bIns=\"45720\" rtlCol=\"0\" anchor=\"ctr\">"
       "<a:normAutofit/></a:bodyPr><a:lstStyle/><a:p>" +
       run("Click to edit Master title style") + "</a:p></p:txBody></p:sp>";
  s += "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Text Placeholder 2\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/>"
       "</p:cNvSpPr><p:nvPr><p:ph type=\"body\" idx=\"1\"/></p:nvPr></p:nvSpPr><p:spPr>" +
       xfrm(kMasterBody) +
       "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr vert=\"horz\" "
       "lIns=\"91440\" tIns=\"45720\" rIns=\"91440\" bIns=\"45720\" rtlCol=\"0\"><a:normAutofit/></a:bodyPr>"
       "<a:lstStyle/>";
  const char* levelsText[] = {"Click to edit Master text styles", "Second level", "Third level", "Fourth level",
                              "Fifth level"};
  // The body prompt shows five levels; lvl is written from the second paragraph on, since level 0
  // is the default.
  for (int i = 0; i < 5; ++i)
    s += "<a:p>" + std::string(i ? "<a:pPr" + attr("lvl", i) + "/>" : "") + run(levelsText[i]) + "</a:p>";
  s += "</p:txBody></p:sp>";
  // Ids 2 and 3 belong to the title and body placeholders above; the footer placeholders take 4 to
  // 6 and the band takes 7.
  int id = 4;
  s += footerPlaceholders(id, true);
  // A thin accent band along the bottom edge: the kind of master decoration
  // that every slide inherits.
  s += "<p:sp><p:nvSpPr><p:cNvPr" + attr("id", id) + attr("name", "Accent Band " + n(id - 1)) +
       "/><p:cNvSpPr/><p:nvPr userDrawn=\"1\"/></p:nvSpPr><p:spPr>" +
       xfrm({0, kSlideHeight - 118872, kSlideWidth, 118872}) +
       "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:solidFill><a:schemeClr val=\"accent1\"/>"
       "</a:solidFill><a:ln><a:noFill/></a:ln></p:spPr><p:txBody><a:bodyPr rtlCol=\"0\" anchor=\"ctr\"/>"
       "<a:lstStyle/><a:p><a:endParaRPr lang=\"en-US\"/></a:p></p:txBody></p:sp>";
  ++id;
  // The logo is a 640080-EMU square set 182880 EMU in from the right and top edges; logoRel must
  // already be in the master's relationships, which writeDeck adds before calling this.
  if (!logoRel.empty()) {
    s += "<p:pic><p:nvPicPr><p:cNvPr" + attr("id", id) + attr("name", "Logo " + n(id - 1)) +
         " descr=\"Company logo\"/><p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></p:cNvPicPr>"
         "<p:nvPr userDrawn=\"1\"/></p:nvPicPr><p:blipFill><a:blip r:embed=\"" +
         logoRel + "\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>" +
         xfrm({kSlideWidth - 640080 - 182880, 182880, 640080, 640080}) +
         "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";
    ++id;
  }
  s += "</p:spTree></p:cSld><p:clrMap" + std::string(kLightMap) + "/><p:sldLayoutIdLst>";
  // The first layout gets kMasterIdBase + 1, the next + 2, and so on.
  for (size_t i = 0; i < layoutRels.size(); ++i)
    s += "<p:sldLayoutId" + attr("id", kMasterIdBase + 1 + static_cast<long long>(i)) + " r:id=\"" + layoutRels[i] +
         "\"/>";
  s += "</p:sldLayoutIdLst><p:txStyles>";
  s += "<p:titleStyle><a:lvl1pPr algn=\"l\" defTabSz=\"914400\" rtl=\"0\" eaLnBrk=\"1\" latinLnBrk=\"0\" "
       "hangingPunct=\"1\"><a:lnSpc><a:spcPct val=\"90000\"/></a:lnSpc><a:spcBef><a:spcPct val=\"0\"/>"
       "</a:spcBef><a:buNone/><a:defRPr sz=\"4400\" kern=\"1200\"><a:solidFill><a:schemeClr val=\"tx1\"/>"
       "</a:solidFill><a:latin typeface=\"+mj-lt\"/><a:ea typeface=\"+mj-ea\"/><a:cs typeface=\"+mj-cs\"/>"
       "</a:defRPr></a:lvl1pPr></p:titleStyle>";
  // Body text uses bulleted levels from 28 down to 18 points; otherStyle, for text outside the
  // title and body placeholders, stays at 18 points for all levels.
  s += "<p:bodyStyle>" + levels("lvl", 2800, 400, true, 1800, "mn") + "</p:bodyStyle>";
  s += "<p:otherStyle><a:defPPr><a:defRPr lang=\"en-US\"/></a:defPPr>" + levels("lvl", 1800, 0, false, 1800, "mn") +
       "</p:otherStyle>";
  s += "</p:txStyles></p:sldMaster>";
  return s;
}

// --------------------------------------------------------------- layout ---

std::string layoutXml(const LayoutDef& def) {
  // Builds one layout from its LayoutDef. Each placeholder that isn't free becomes a shape
  // numbered from 2, with prompt text chosen by its type, and the three footer placeholders
  // continue the numbering. Free placeholders are skipped, because slides draw them themselves as
  // text boxes or pictures at ph.rect.
  std::string s = kXmlDecl;
  s += "<p:sldLayout" + pmlNamespaces() + " type=\"" + def.type + "\" preserve=\"1\"><p:cSld name=\"" + def.name +
       "\"><p:spTree>" + kGroupHeader;
  int id = 2;
  for (const auto& ph : def.placeholders) {
    if (ph.free) continue;
    std::string paras;
    if (std::string(ph.type) == "ctrTitle" || std::string(ph.type) == "title")
      paras = "<a:p>" + run("Click to edit Master title style") + "</a:p>";
    else if (std::string(ph.type) == "subTitle")
      paras = "<a:p>" + run("Click to edit Master subtitle style") + "</a:p>";
    else if (std::string(ph.type) == "pic")
      paras = "<a:p><a:endParaRPr lang=\"en-US\"/></a:p>";
    else
      paras = "<a:p><a:pPr lvl=\"0\"/>" + run("Click to edit Master text styles") + "</a:p>";
    // ph.ownRect decides whether the layout gives the placeholder its own rectangle or inherits it
    // from the master.
    s += placeholderShape(id, ph, ph.name, ph.ownRect, ph.bodyPr, ph.lstStyle, paras);
    ++id;
  }
  s += footerPlaceholders(id, false);
  s += "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>";
  return s;
}

// ---------------------------------------------------------- notes master ---

std::string notesMasterXml() {
  // Builds the fixed notes master shared by every notes page. It has six placeholders at set
  // positions on the notes page, each with its own idx (date 1, slide image 2, notes body 3,
  // footer 4, slide number 5) except the header, which has none.
  struct Box {
    const char* type;
    const char* name;
    Rect r;
    const char* algn;
    const char* anchor;
    const char* text;
  };
  const Box boxes[] = {
      {"hdr", "Header Placeholder 1", {0, 0, 2971800, 458788}, "l", "t", ""},
      {"dt", "Date Placeholder 2", {3884613, 0, 2971800, 458788}, "r", "t", "date"},
      {"sldImg", "Slide Image Placeholder 3", {685800, 1143000, 5486400, 3086100}, "", "ctr", ""},
      {"body", "Notes Placeholder 4", {685800, 4400550, 5486400, 3600450}, "", "t", "body"},
      {"ftr", "Footer Placeholder 5", {0, 8685213, 2971800, 458787}, "l", "b", ""},
      {"sldNum", "Slide Number Placeholder 6", {3884613, 8685213, 2971800, 458787}, "r", "b", "num"},
  };
  std::string s = kXmlDecl;
  s += "<p:notesMaster" + pmlNamespaces() +
       "><p:cSld><p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/>"
       "</p:bgRef></p:bg><p:spTree>" +
       kGroupHeader;
  int id = 2;
  for (const auto& b : boxes) {
    const std::string type = b.type;
    std::string ph = "<p:ph type=\"" + type + "\"";
    if (type == "hdr" || type == "ftr" || type == "sldNum") ph += " sz=\"quarter\"";
    if (type == "dt") ph += " idx=\"1\"";
    if (type == "sldImg") ph += " idx=\"2\"";
    if (type == "body") ph += " sz=\"quarter\" idx=\"3\"";
    if (type == "ftr") ph += " idx=\"4\"";
    if (type == "sldNum") ph += " idx=\"5\"";
    ph += "/>";
    s += "<p:sp><p:nvSpPr><p:cNvPr" + attr("id", id) + attr("name", b.name) + "/><p:cNvSpPr><a:spLocks noGrp=\"1\"" +
         (type == "sldImg" ? " noRot=\"1\" noChangeAspect=\"1\"" : "") + "/></p:cNvSpPr><p:nvPr>" + ph +
         "</p:nvPr></p:nvSpPr><p:spPr>" + xfrm(b.r) + "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>";
    // The slide-image box holds no text: it gets a black 1-point outline (12700 EMU) and no text
    // body.
    if (type == "sldImg")
      s += "<a:noFill/><a:ln w=\"12700\"><a:solidFill><a:prstClr val=\"black\"/></a:solidFill></a:ln>";
    s += "</p:spPr>";
    if (type != "sldImg") {
      s += "<p:txBody><a:bodyPr vert=\"horz\" lIns=\"91440\" tIns=\"45720\" rIns=\"91440\" bIns=\"45720\" "
           "rtlCol=\"0\" anchor=\"" +
           std::string(b.anchor) + "\"/><a:lstStyle>";
      // An empty algn leaves the list style empty, as for the notes body, which then follows the
      // notes style.
      if (*b.algn) s += "<a:lvl1pPr algn=\"" + std::string(b.algn) + "\"><a:defRPr sz=\"1200\"/></a:lvl1pPr>";
      s += "</a:lstStyle>";
      const std::string text = b.text;
      if (text == "date")
        s += "<a:p><a:fld id=\"" + std::string(kDateFieldId) +
             "\" type=\"datetimeFigureOut\"><a:rPr lang=\"en-US\"/><a:t>5/1/2024</a:t></a:fld>"
             "<a:endParaRPr lang=\"en-US\"/></a:p>";
      else if (text == "num")
        s += "<a:p><a:fld id=\"" + std::string(kSlideNumberFieldId) +
             "\" type=\"slidenum\"><a:rPr lang=\"en-US\"/><a:t>&#8249;#&#8250;</a:t></a:fld>"
             "<a:endParaRPr lang=\"en-US\"/></a:p>";
      else if (text == "body")
        s += "<a:p><a:pPr lvl=\"0\"/>" + run("Click to edit Master text styles") + "</a:p>";
      else
        s += "<a:p><a:endParaRPr lang=\"en-US\"/></a:p>";
      s += "</p:txBody>";
    }
    s += "</p:sp>";
    ++id;
  }
  s += "</p:spTree></p:cSld><p:clrMap" + std::string(kLightMap) + "/><p:notesStyle>" +
       levels("lvl", 1200, 0, false, 1200, "mn") + "</p:notesStyle></p:notesMaster>";
  return s;
}

// One notes page holds a slide-image placeholder, the slide's notes split one paragraph per line,
// and a slide-number placeholder whose idx 5 matches the notes master's. number is written as the
// field's shown text, so the page shows the right number before fields are updated.
std::string notesSlideXml(const Slide& slide, int number) {
  std::string s = kXmlDecl;
  s += "<p:notes" + pmlNamespaces() + "><p:cSld><p:spTree>" + kGroupHeader;
  s += "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Slide Image Placeholder 1\"/><p:cNvSpPr><a:spLocks noGrp=\"1\" "
       "noRot=\"1\" noChangeAspect=\"1\"/></p:cNvSpPr><p:nvPr><p:ph type=\"sldImg\"/></p:nvPr></p:nvSpPr>"
       "<p:spPr/></p:sp>";
  s += "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Notes Placeholder 2\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/>"
       "</p:cNvSpPr><p:nvPr><p:ph type=\"body\" idx=\"1\"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/>"
       "<a:lstStyle/>" +
       paragraphsXml(splitLines(slide.notes)) + "</p:txBody></p:sp>";
  s += "<p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"Slide Number Placeholder 3\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/>"
       "</p:cNvSpPr><p:nvPr><p:ph type=\"sldNum\" sz=\"quarter\" idx=\"5\"/></p:nvPr></p:nvSpPr><p:spPr/>"
       "<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:fld id=\"" +
       std::string(kSlideNumberFieldId) + "\" type=\"slidenum\"><a:rPr lang=\"en-US\"/><a:t>" + n(number) +
       "</a:t></a:fld><a:endParaRPr lang=\"en-US\"/></a:p></p:txBody></p:sp>";
  s += "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:notes>";
  return s;
}

// ---------------------------------------------------------------- slide ---

class SlideBuilder {
 public:
  // Builds one slide's XML. Shapes are numbered from 2 in the order they are written, and all
  // emitters share nextId_, so a second build() call would continue numbering where the first
  // stopped. Picture and chart relationships are added to rels_ as shapes are written, so the
  // caller may serialize rels_ only after build().
  SlideBuilder(const Deck& deck, const Slide& slide, int number, Relationships& rels,
               const std::vector<std::string>& mediaTargets, ChartSink& charts)
      : deck_(deck), slide_(slide), number_(number), rels_(rels), media_(mediaTargets), charts_(charts) {}

  std::string build() {
    const LayoutDef& def = layoutDef(slide_.layout);
    std::string s = kXmlDecl;
    s += "<p:sld" + pmlNamespaces() + (slide_.hidden ? " show=\"0\"" : "") + "><p:cSld>";
    s += background();
    s += "<p:spTree>" + kGroupHeader;
    // A title shape is written only when the layout has a title placeholder and the slide's title
    // is non-empty; a multi-line title becomes one paragraph per line.
    if (const Placeholder* t = def.title(); t && !slide_.title.empty()) {
      const int id = nextId_++;
      s += "<p:sp><p:nvSpPr><p:cNvPr" + attr("id", id) + attr("name", "Title " + n(id - 1)) +
           "/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr>" + phTag(*t, false) +
           "</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/>" + paragraphsXml(splitLines(slide_.title)) +
           "</p:txBody></p:sp>";
    }
    // Fills are paired with layout slots by position; extra fills and slots without a fill are
    // ignored.
    for (int i = 0; i < def.slotCount() && i < int(slide_.fills.size()); ++i)
      s += slot(*def.slot(i), slide_.fills[size_t(i)]);
    // idx 11 and 12 are the numbers footerPlaceholders gives the footer and slide number on
    // layouts, so these shapes take their position and style from the layout.
    if (!slide_.footer.empty()) {
      const int id = nextId_++;
      s += "<p:sp><p:nvSpPr><p:cNvPr" + attr("id", id) + attr("name", "Footer Placeholder " + n(id - 1)) +
           "/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr><p:ph type=\"ftr\" sz=\"quarter\" "
           "idx=\"11\"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p>" +
           run(slide_.footer) + "</a:p></p:txBody></p:sp>";
    }
    if (slide_.slideNumber) {
      const int id = nextId_++;
      s += "<p:sp><p:nvSpPr><p:cNvPr" + attr("id", id) + attr("name", "Slide Number Placeholder " + n(id - 1)) +
           "/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr><p:ph type=\"sldNum\" sz=\"quarter\" "
           "idx=\"12\"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:fld id=\"" +
           std::string(kSlideNumberFieldId) + "\" type=\"slidenum\"><a:rPr lang=\"en-US\"/><a:t>" + n(number_) +
           "</a:t></a:fld><a:endParaRPr lang=\"en-US\"/></a:p></p:txBody></p:sp>";
    }
    s += "</p:spTree></p:cSld><p:clrMapOvr>";
    // A dark background swaps the colour map for this slide only; other slides keep the master's
    // mapping.
    s += slide_.background.dark ? "<a:overrideClrMapping" + std::string(kDarkMap) + "/>"
                                : std::string("<a:masterClrMapping/>");
    s += "</p:clrMapOvr></p:sld>";
    return s;
  }

 private:
  // Returns the relationship id for a deck picture, adding it on first use and caching it, so a
  // picture used both as background and in a slot is linked once per slide. Throws when media_ has
  // no file name for the index, which is the case for any picture writeDeck did not render.
  std::string pictureRel(int index) {
    if (auto it = picRels_.find(index); it != picRels_.end()) return it->second;
    if (index < 0 || size_t(index) >= media_.size() || media_[size_t(index)].empty())
      throw std::runtime_error("slide " + n(number_) + " refers to unknown picture " + n(index));
    return picRels_[index] = rels_.add(reltype::kImage, "../media/" + media_[size_t(index)]);
  }

  std::string background() {
    const Background& bg = slide_.background;
    std::string fill;
    switch (bg.kind) {
      // Inherit writes no p:bg at all, so the background comes from the layout or master.
      case Background::Kind::Inherit:
        return {};
      case Background::Kind::Solid:
        fill = "<a:solidFill><a:srgbClr val=\"" + bg.color1 + "\"/></a:solidFill>";
        break;
      case Background::Kind::Gradient:
        // The angle is in degrees and DrawingML uses 60000ths of a degree, so 90 becomes 5400000.
        fill = "<a:gradFill flip=\"none\" rotWithShape=\"1\"><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"" + bg.color1 +
               "\"/></a:gs><a:gs pos=\"100000\"><a:srgbClr val=\"" + bg.color2 + "\"/></a:gs></a:gsLst><a:lin" +
               attr("ang", static_cast<long long>(bg.gradientAngle) * 60000) +
               " scaled=\"1\"/><a:tileRect/></a:gradFill>";
        break;
      case Background::Kind::Pattern:
        fill = "<a:pattFill prst=\"" + bg.pattern + "\"><a:fgClr><a:srgbClr val=\"" + bg.color1 +
               "\"/></a:fgClr><a:bgClr><a:srgbClr val=\"" + bg.color2 + "\"/></a:bgClr></a:pattFill>";
        break;
      case Background::Kind::Picture:
        fill = "<a:blipFill dpi=\"0\" rotWithShape=\"1\"><a:blip r:embed=\"" + pictureRel(bg.picture) +
               "\"/><a:srcRect/><a:stretch><a:fillRect/></a:stretch></a:blipFill>";
        break;
    }
    return "<p:bg><p:bgPr>" + fill + "<a:effectLst/></p:bgPr></p:bg>";
  }

  // Text goes into a real placeholder, or into a plain text box when the slot is free; tables,
  // diagrams and charts use only the slot's rectangle, while pictures also keep the placeholder
  // link.
  std::string slot(const Placeholder& ph, const Content& c) {
    switch (c.kind) {
      case Content::Kind::None:
        return {};
      case Content::Kind::Text:
        return ph.free ? textBox(ph.rect, c) : textPlaceholder(ph, c);
      case Content::Kind::Picture:
        return picture(ph, c.picture);
      case Content::Kind::Table:
        return table(ph.rect, c.table);
      case Content::Kind::Diagram:
        return diagram(ph.rect, c.diagram);
      case Content::Kind::Chart:
        return chart(ph.rect, c.chart);
    }
    // Reached only for a kind value outside the listed enumerators.
    return {};
  }

  // Empty spPr and bodyPr make the shape inherit position and formatting from the layout
  // placeholder that phTag names. Any typed placeholder other than body is named "Subtitle", and
  // untyped or body ones "Content Placeholder".
  std::string textPlaceholder(const Placeholder& ph, const Content& c) {
    const int id = nextId_++;
    const std::string base = *ph.type && std::string(ph.type) != "body" ? "Subtitle " : "Content Placeholder ";
    return "<p:sp><p:nvSpPr><p:cNvPr" + attr("id", id) + attr("name", base + n(id - 1)) +
           "/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr>" + phTag(ph, false) +
           "</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/>" + paragraphsXml(c.paragraphs) +
           "</p:txBody></p:sp>";
  }

  // Text box for free slots: it has its own rectangle, centred 28-point text anchored in the
  // middle, and spAutoFit, which lets the box grow to fit its text.
  std::string textBox(const Rect& r, const Content& c) {
    const int id = nextId_++;
    return "<p:sp><p:nvSpPr><p:cNvPr" + attr("id", id) + attr("name", "TextBox " + n(id - 1)) +
           "/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr>" + xfrm(r) +
           "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></p:spPr><p:txBody>"
           "<a:bodyPr wrap=\"square\" rtlCol=\"0\" anchor=\"ctr\"><a:spAutoFit/></a:bodyPr><a:lstStyle/>" +
           paragraphsXml(c.paragraphs, " sz=\"2800\"", " algn=\"ctr\"") + "</p:txBody></p:sp>";
  }

  // deck_.pictures.at throws std::out_of_range for an unknown index. The alt text is the
  // description, or the label when the description is empty. In a slot that isn't free, the
  // picture keeps its link to the layout placeholder but still writes its own fitted rectangle.
  std::string picture(const Placeholder& ph, int index) {
    const Picture& pic = deck_.pictures.at(size_t(index));
    const int id = nextId_++;
    const Rect r = fitInside(ph.rect, pic.width, pic.height);
    std::string s = "<p:pic><p:nvPicPr><p:cNvPr" + attr("id", id) + attr("name", "Picture " + n(id - 1)) +
                    attr("descr", pic.description.empty() ? pic.label : pic.description) + "/><p:cNvPicPr>";
    s += ph.free
             ? "<a:picLocks noChangeAspect=\"1\"/></p:cNvPicPr><p:nvPr/>"
             : "<a:picLocks noGrp=\"1\" noChangeAspect=\"1\"/></p:cNvPicPr><p:nvPr>" + phTag(ph, false) + "</p:nvPr>";
    s += "</p:nvPicPr><p:blipFill><a:blip r:embed=\"" + pictureRel(index) +
         "\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>" + xfrm(r) +
         "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";
    return s;
  }

  // Columns share the width equally and rows have a fixed height. The column count comes from the
  // first row, so shorter rows are padded with empty cells and longer rows are cut. Example:
  // box.cx 1000 with 3 columns gives colW 333 and a frame 999 wide; the frame height is rows ×
  // 370840 whatever box.cy is.
  std::string table(const Rect& box, const Table& t) {
    if (t.rows.empty()) return {};
    const size_t cols = t.rows.front().size();
    const long long rowH = 370840;
    const long long colW = box.cx / static_cast<long long>(cols);
    const Rect r{box.x, box.y, colW * static_cast<long long>(cols), rowH * static_cast<long long>(t.rows.size())};
    const int id = nextId_++;
    std::string s = "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr" + attr("id", id) +
                    attr("name", "Table " + n(id - 1)) +
                    "/><p:cNvGraphicFramePr><a:graphicFrameLocks noGrp=\"1\"/></p:cNvGraphicFramePr><p:nvPr/>"
                    "</p:nvGraphicFramePr>" +
                    xfrm(r, "p") +
                    "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\">"
                    "<a:tbl><a:tblPr firstRow=\"1\" bandRow=\"1\"><a:tableStyleId>" +
                    kTableStyleId + "</a:tableStyleId></a:tblPr><a:tblGrid>";
    for (size_t c = 0; c < cols; ++c) s += "<a:gridCol" + attr("w", colW) + "/>";
    s += "</a:tblGrid>";
    // Banding: row 0 is solid accent1 with bold light text; after that, odd rows take the lighter
    // accent tint and even rows the darker one, all with dark text.
    for (size_t row = 0; row < t.rows.size(); ++row) {
      s += "<a:tr" + attr("h", rowH) + ">";
      for (size_t c = 0; c < cols; ++c) {
        const std::string cell = c < t.rows[row].size() ? t.rows[row][c] : std::string();
        // Explicit fills, so every reader shows the banding even without
        // the built-in table style.
        const std::string fill = row == 0
                                     ? "<a:solidFill><a:schemeClr val=\"accent1\"/></a:solidFill>"
                                     : (row % 2 ? "<a:solidFill><a:schemeClr val=\"accent1\"><a:lumMod val=\"20000\"/>"
                                                  "<a:lumOff val=\"80000\"/></a:schemeClr></a:solidFill>"
                                                : "<a:solidFill><a:schemeClr val=\"accent1\"><a:lumMod val=\"40000\"/>"
                                                  "<a:lumOff val=\"60000\"/></a:schemeClr></a:solidFill>");
        const std::string rpr = row == 0 ? " sz=\"1600\" b=\"1\"" : " sz=\"1600\"";
        const std::string color = row == 0 ? "<a:solidFill><a:schemeClr val=\"lt1\"/></a:solidFill>"
                                           : "<a:solidFill><a:schemeClr val=\"dk1\"/></a:solidFill>";
        s += "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p>" +
             (cell.empty() ? std::string("<a:endParaRPr lang=\"en-US\"/>") : run(cell, rpr, color)) +
             "</a:p></a:txBody><a:tcPr>" + fill + "</a:tcPr></a:tc>";
      }
      s += "</a:tr>";
    }
    s += "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
    return s;
  }

  // Lays the steps out left to right as rounded rectangles whose accent colours cycle 1 to 6, with
  // a right arrow in each gap. Each gap is box.cx / (6k), the boxes share the rest, and their
  // height is the smaller of 60% of the slot height and 3/4 of a box width, centred vertically.
  // Example: cx 9000000 and k 3 give gaps of 500000, w 2666666 and h = min(cy × 0.6, 1999999). A
  // single step gets no gap and spans the whole width.
  std::string diagram(const Rect& box, const Diagram& d) {
    const long long k = static_cast<long long>(d.steps.size());
    if (k == 0) return {};
    const long long arrow = k > 1 ? box.cx / (k * 6) : 0;
    const long long w = (box.cx - arrow * (k - 1)) / k;
    const long long h = std::min(box.cy * 6 / 10, w * 3 / 4);
    const long long y = box.y + (box.cy - h) / 2;
    std::string s;
    for (long long i = 0; i < k; ++i) {
      const long long x = box.x + i * (w + arrow);
      int id = nextId_++;
      s += "<p:sp><p:nvSpPr><p:cNvPr" + attr("id", id) + attr("name", "Rounded Rectangle " + n(id - 1)) +
           "/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" + xfrm({x, y, w, h}) +
           "<a:prstGeom prst=\"roundRect\"><a:avLst/></a:prstGeom><a:solidFill><a:schemeClr val=\"accent" +
           n(i % 6 + 1) +
           "\"/></a:solidFill><a:ln><a:noFill/></a:ln></p:spPr><p:txBody>"
           "<a:bodyPr rtlCol=\"0\" anchor=\"ctr\"><a:normAutofit/></a:bodyPr><a:lstStyle/><a:p><a:pPr algn=\"ctr\"/>" +
           run(d.steps[size_t(i)], " sz=\"2000\" b=\"1\"", "<a:solidFill><a:srgbClr val=\"FFFFFF\"/></a:solidFill>") +
           "</a:p></p:txBody></p:sp>";
      // The arrow is 3/4 of the gap wide and starts gap/8 into it, so it is centred (62500 on each
      // side in the example); it is as tall as the gap and centred on the boxes' middle line.
      if (i + 1 < k) {
        id = nextId_++;
        s += "<p:sp><p:nvSpPr><p:cNvPr" + attr("id", id) + attr("name", "Right Arrow " + n(id - 1)) +
             "/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" +
             xfrm({x + w + arrow / 8, y + h / 2 - arrow / 2, arrow * 3 / 4, arrow}) +
             "<a:prstGeom prst=\"rightArrow\"><a:avLst/></a:prstGeom><a:solidFill><a:schemeClr val=\"tx2\"/>"
             "</a:solidFill><a:ln><a:noFill/></a:ln></p:spPr></p:sp>";
      }
    }
    return s;
  }

  // Hands the chart and this slide's relationships to charts_, then embeds the relationship id it
  // returns in c:chart; the frame fills the whole slot.
  std::string chart(const Rect& box, const Chart& c) {
    const std::string rid = charts_.add(c, rels_);
    const int id = nextId_++;
    return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr" + attr("id", id) + attr("name", "Chart " + n(id - 1)) +
           "/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>" + xfrm(box, "p") +
           "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
           "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"" +
           rid + "\"/></a:graphicData></a:graphic></p:graphicFrame>";
  }

  const Deck& deck_;
  const Slide& slide_;
  int number_;
  Relationships& rels_;
  const std::vector<std::string>& media_;
  ChartSink& charts_;
  // Picture index to relationship id, for this slide only.
  std::map<int, std::string> picRels_;
  // Starts at 2 because the group header takes id 1.
  int nextId_ = 2;
};

// --------------------------------------------------- document properties ---

std::string plainTitle(const Slide& s) {
  // Newlines become spaces for the slide-title list in app.xml, and an untitled slide gets a fixed
  // fallback name.
  std::string t = s.title;
  std::replace(t.begin(), t.end(), '\n', ' ');
  return t.empty() ? "PowerPoint Presentation" : t;
}

// Counts runs of characters other than space, newline and tab, so "a  b\n c" gives 3. Only titles
// and fill paragraphs are counted; notes, table cells, diagram steps, charts and footers are not.
int countWords(const Deck& deck) {
  auto words = [](const std::string& s) {
    int c = 0;
    bool in = false;
    for (char ch : s) {
      const bool space = ch == ' ' || ch == '\n' || ch == '\t';
      if (!space && !in) ++c;
      in = !space;
    }
    return c;
  };
  int total = 0;
  for (const auto& s : deck.slides) {
    total += words(s.title);
    for (const auto& c : s.fills)
      for (const auto& p : c.paragraphs) total += words(p.text);
  }
  return total;
}

// Each non-empty title counts as one paragraph even across several lines, plus every fill
// paragraph. HeadingPairs declares one theme and one title per slide, so TitlesOfParts holds
// slides + 1 names: the theme name first, then each slide's plain title in order.
std::string appXml(const Deck& deck, int notes, int hidden) {
  const int slides = int(deck.slides.size());
  int paragraphs = 0;
  for (const auto& s : deck.slides) {
    paragraphs += s.title.empty() ? 0 : 1;
    for (const auto& c : s.fills) paragraphs += int(c.paragraphs.size());
  }
  std::string s = kXmlDecl;
  s += "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
       "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">";
  s += "<TotalTime>0</TotalTime><Words>" + n(countWords(deck)) + "</Words>";
  s += "<Application>Orvanta deckgen</Application><PresentationFormat>Widescreen</PresentationFormat>";
  s += "<Paragraphs>" + n(paragraphs) + "</Paragraphs><Slides>" + n(slides) + "</Slides><Notes>" + n(notes) +
       "</Notes><HiddenSlides>" + n(hidden) + "</HiddenSlides><MMClips>0</MMClips><ScaleCrop>false</ScaleCrop>";
  s += "<HeadingPairs><vt:vector size=\"4\" baseType=\"variant\"><vt:variant><vt:lpstr>Theme</vt:lpstr>"
       "</vt:variant><vt:variant><vt:i4>1</vt:i4></vt:variant><vt:variant><vt:lpstr>Slide Titles</vt:lpstr>"
       "</vt:variant><vt:variant><vt:i4>" +
       n(slides) + "</vt:i4></vt:variant></vt:vector></HeadingPairs>";
  s += "<TitlesOfParts><vt:vector" + attr("size", slides + 1) + " baseType=\"lpstr\"><vt:lpstr>" +
       xmlEscape(deck.theme.name) + "</vt:lpstr>";
  for (const auto& sl : deck.slides) s += "<vt:lpstr>" + xmlEscape(plainTitle(sl)) + "</vt:lpstr>";
  s += "</vt:vector></TitlesOfParts><LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc>"
       "<HyperlinksChanged>false</HyperlinksChanged><AppVersion>16.0000</AppVersion></Properties>";
  return s;
}

// The title and author are escaped, and the author is also written as last modifier. Revision and
// timestamps are constants, so the same deck always gives the same core part.
std::string coreXml(const Deck& deck) {
  std::string s = kXmlDecl;
  s += "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
       "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
  s += "<dc:title>" + xmlEscape(deck.title) + "</dc:title><dc:creator>" + xmlEscape(deck.author) +
       "</dc:creator><cp:lastModifiedBy>" + xmlEscape(deck.author) + "</cp:lastModifiedBy><cp:revision>1</cp:revision>";
  s += "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2024-05-01T09:00:00Z</dcterms:created>"
       "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2024-05-01T09:00:00Z</dcterms:modified>";
  s += "</cp:coreProperties>";
  return s;
}

// Slide ids start at 256, the lowest value PresentationML allows, and follow deck order. The notes
// master is listed only when its relationship id is given. Slide and notes sizes come from the
// shared size constants.
std::string presentationXml(const std::string& masterRel, const std::string& notesMasterRel,
                            const std::vector<std::string>& slideRels) {
  std::string s = kXmlDecl;
  s += "<p:presentation" + pmlNamespaces() + " saveSubsetFonts=\"1\">";
  s += "<p:sldMasterIdLst><p:sldMasterId" + attr("id", kMasterIdBase) + " r:id=\"" + masterRel +
       "\"/></p:sldMasterIdLst>";
  if (!notesMasterRel.empty())
    s += "<p:notesMasterIdLst><p:notesMasterId r:id=\"" + notesMasterRel + "\"/></p:notesMasterIdLst>";
  s += "<p:sldIdLst>";
  for (size_t i = 0; i < slideRels.size(); ++i)
    s += "<p:sldId" + attr("id", 256 + static_cast<long long>(i)) + " r:id=\"" + slideRels[i] + "\"/>";
  s += "</p:sldIdLst>";
  s += "<p:sldSz" + attr("cx", kSlideWidth) + attr("cy", kSlideHeight) + "/><p:notesSz" + attr("cx", kNotesWidth) +
       attr("cy", kNotesHeight) + "/>";
  s += defaultTextStyle() + "</p:presentation>";
  return s;
}

}  // namespace

// Throws std::runtime_error for a deck without slides or layouts, a slide whose layout is not in
// the deck, an unknown picture index or a failed encode. Returns the counts of slides, media
// files, notes pages and charts written.
WriteStats writeDeck(const Deck& deck, const std::string& path) {
  if (deck.slides.empty()) throw std::runtime_error("a deck needs at least one slide");
  if (deck.layouts.empty()) throw std::runtime_error("a deck needs at least one layout");
  // Maps each layout kind to its position in deck.layouts, or -1 if absent; layout files are
  // numbered position + 1. When a kind appears twice, the later position wins.
  std::vector<int> layoutIndex(kLayoutKindCount, -1);
  for (size_t i = 0; i < deck.layouts.size(); ++i) layoutIndex[size_t(deck.layouts[i])] = int(i);
  for (const auto& s : deck.slides)
    if (layoutIndex[size_t(s.layout)] < 0)
      throw std::runtime_error(std::string("slide uses layout '") + layoutDef(s.layout).name +
                               "' that the deck does not have");

  WriteStats stats;
  // Declared ahead of pkg, so the scratch folder, which QTemporaryDir removes on destruction,
  // outlives the package object.
  QTemporaryDir scratch;
  if (!scratch.isValid()) throw std::runtime_error("cannot create a temporary folder");

  // Only pictures some slide refers to become media, so no part is orphaned.
  std::set<int> used;
  // std::set keeps the indices unique and ascending, so media file names follow picture order.
  for (const auto& s : deck.slides) {
    if (s.background.kind == Background::Kind::Picture) used.insert(s.background.picture);
    for (const auto& c : s.fills)
      if (c.kind == Content::Kind::Picture) used.insert(c.picture);
  }

  ZipPackage pkg(path);
  // Extension defaults for relationship parts, generic XML and both image formats; the media files
  // rely on them.
  pkg.addDefault("rels", "application/vnd.openxmlformats-package.relationships+xml");
  pkg.addDefault("xml", "application/xml");
  pkg.addDefault("jpeg", "image/jpeg");
  pkg.addDefault("png", "image/png");

  Relationships root;
  // Package root relationships: the main presentation, core properties and extended properties.
  root.add(reltype::kOfficeDocument, "ppt/presentation.xml");
  root.add(reltype::kCore, "docProps/core.xml");
  root.add(reltype::kExtended, "docProps/app.xml");
  pkg.addXml("_rels/.rels", root.xml());

  // Media: each picture is rendered, encoded to a scratch file and dropped
  // at once, so only one picture per thread is in memory; libzip copies the
  // files into the archive when it is closed.
  struct MediaJob {
    Picture picture;
    std::string name;
    QString file;
    bool ok = false;
  };
  std::vector<MediaJob> jobs;
  // media[idx] gets the file name of each rendered picture and stays empty for unused ones;
  // SlideBuilder turns a name into "../media/name".
  std::vector<std::string> media(deck.pictures.size());
  auto addJob = [&](const Picture& pic) {
    // Names follow job order: with a logo, the logo is image1.png and deck pictures start at
    // image2.
    const std::string name = "image" + n(static_cast<long long>(jobs.size()) + 1) + (pic.jpeg ? ".jpeg" : ".png");
    jobs.push_back({pic, name, scratch.filePath(QString::fromStdString(name))});
    return name;
  };
  std::string logoName;
  // The logo is a generated 256-pixel square PNG labelled with the first character of the deck
  // title, or "O" for an untitled deck.
  if (deck.masterLogo) {
    Picture logo;
    logo.style = Picture::Style::Logo;
    logo.jpeg = false;
    logo.width = logo.height = 256;
    logo.seed = 7;
    logo.label = deck.title.empty() ? "O" : deck.title.substr(0, 1);
    logoName = addJob(logo);
  }
  for (int idx : used) {
    if (idx < 0 || size_t(idx) >= deck.pictures.size())
      throw std::runtime_error("a slide refers to picture " + n(idx) + " which the deck does not have");
    media[size_t(idx)] = addJob(deck.pictures[size_t(idx)]);
  }
  {
    // Each thread claims the next job index from the atomic counter until none is left; a job
    // writes only its own entry, so no lock is needed. The thread count is the smaller of the job
    // count and the hardware thread count clamped to 1..8, which also covers hardware_concurrency
    // returning 0. The calling thread is one of the workers, so the pool starts threads - 1; with
    // no jobs nothing runs.
    std::atomic<size_t> next{0};
    auto work = [&] {
      for (size_t i; (i = next++) < jobs.size();) jobs[i].ok = writePicture(jobs[i].picture, jobs[i].file);
    };
    const size_t threads = std::min<size_t>(jobs.size(), std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    // The jthreads join when this block ends, so every ok flag is final before the checks below.
    std::vector<std::jthread> pool;
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
  }
  // Media are added in job order, and the first failed job aborts the whole write.
  for (const auto& job : jobs) {
    if (!job.ok) throw std::runtime_error("cannot encode picture " + job.picture.label);
    pkg.addStoredFile("ppt/media/" + job.name, QDir::toNativeSeparators(job.file).toStdString());
    ++stats.mediaFiles;
  }

  // Theme, master and layouts.
  pkg.addXml("ppt/theme/theme1.xml", themeXml(deck.theme), ct::kTheme);
  // The master's relationships list the layouts first, whose ids go into the master's layout list,
  // then the theme, then the logo image if there is one.
  Relationships masterRels;
  std::vector<std::string> layoutRelIds;
  for (size_t i = 0; i < deck.layouts.size(); ++i) {
    const std::string file = "slideLayout" + n(static_cast<long long>(i) + 1) + ".xml";
    layoutRelIds.push_back(masterRels.add(reltype::kSlideLayout, "../slideLayouts/" + file));
    pkg.addXml("ppt/slideLayouts/" + file, layoutXml(layoutDef(deck.layouts[i])), ct::kLayout);
    Relationships lr;
    // Each layout relates only back to slideMaster1.
    lr.add(reltype::kSlideMaster, "../slideMasters/slideMaster1.xml");
    pkg.addXml("ppt/slideLayouts/_rels/" + file + ".rels", lr.xml());
  }
  masterRels.add(reltype::kTheme, "../theme/theme1.xml");
  const std::string logoRel = logoName.empty() ? "" : masterRels.add(reltype::kImage, "../media/" + logoName);
  pkg.addXml("ppt/slideMasters/slideMaster1.xml", masterXml(layoutRelIds, logoRel), ct::kMaster);
  pkg.addXml("ppt/slideMasters/_rels/slideMaster1.xml.rels", masterRels.xml());

  // The notes master and its own renamed copy of the theme (theme2) are written only when some
  // slide has notes; otherwise presentation.xml names no notes master.
  const bool anyNotes =
      std::any_of(deck.slides.begin(), deck.slides.end(), [](const Slide& s) { return !s.notes.empty(); });
  if (anyNotes) {
    Theme notesTheme = deck.theme;
    notesTheme.name = "Office Theme";
    pkg.addXml("ppt/theme/theme2.xml", themeXml(notesTheme), ct::kTheme);
    pkg.addXml("ppt/notesMasters/notesMaster1.xml", notesMasterXml(), ct::kNotesMaster);
    Relationships nr;
    nr.add(reltype::kTheme, "../theme/theme2.xml");
    pkg.addXml("ppt/notesMasters/_rels/notesMaster1.xml.rels", nr.xml());
  }

  // Slides and their notes pages.
  ChartSink charts(pkg);
  Relationships presRels;
  // Presentation relationships: the master first, then the notes master if any, then one per slide
  // in deck order; the property parts follow after the slides.
  const std::string masterRel = presRels.add(reltype::kSlideMaster, "slideMasters/slideMaster1.xml");
  const std::string notesMasterRel =
      anyNotes ? presRels.add(reltype::kNotesMaster, "notesMasters/notesMaster1.xml") : std::string();
  std::vector<std::string> slideRelIds;
  int hidden = 0;
  for (size_t i = 0; i < deck.slides.size(); ++i) {
    const Slide& slide = deck.slides[i];
    const int number = int(i) + 1;
    const std::string file = "slide" + n(number) + ".xml";
    slideRelIds.push_back(presRels.add(reltype::kSlide, "slides/" + file));
    Relationships rels;
    // The slide links to the layout file at its kind's position in deck.layouts.
    rels.add(reltype::kSlideLayout, "../slideLayouts/slideLayout" + n(layoutIndex[size_t(slide.layout)] + 1) + ".xml");
    SlideBuilder builder(deck, slide, number, rels, media, charts);
    // build() adds picture and chart relationships and the notes step adds one more, so rels.xml()
    // is taken only after both.
    std::string xml = builder.build();
    if (!slide.notes.empty()) {
      // Notes pages are numbered by how many exist so far, not by slide: notes on slides 1 and 3
      // give notesSlide1 and notesSlide2. Each page relates back to its slide and to the notes
      // master.
      const std::string notesFile = "notesSlide" + n(++stats.notes) + ".xml";
      rels.add(reltype::kNotesSlide, "../notesSlides/" + notesFile);
      pkg.addXml("ppt/notesSlides/" + notesFile, notesSlideXml(slide, number), ct::kNotesSlide);
      Relationships nr;
      nr.add(reltype::kNotesMaster, "../notesMasters/notesMaster1.xml");
      nr.add(reltype::kSlide, "../slides/" + file);
      pkg.addXml("ppt/notesSlides/_rels/" + notesFile + ".rels", nr.xml());
    }
    pkg.addXml("ppt/slides/" + file, std::move(xml), ct::kSlide);
    pkg.addXml("ppt/slides/_rels/" + file + ".rels", rels.xml());
    hidden += slide.hidden ? 1 : 0;
  }
  // Counts taken after the loop: ChartSink has seen every chart by now.
  stats.slides = int(deck.slides.size());
  stats.charts = charts.count();

  presRels.add(reltype::kPresProps, "presProps.xml");
  presRels.add(reltype::kViewProps, "viewProps.xml");
  presRels.add(reltype::kTheme, "theme/theme1.xml");
  presRels.add(reltype::kTableStyles, "tableStyles.xml");
  pkg.addXml("ppt/presentation.xml", presentationXml(masterRel, notesMasterRel, slideRelIds), ct::kPresentation);
  pkg.addXml("ppt/_rels/presentation.xml.rels", presRels.xml());
  // The presentation properties are empty; the view properties fix the normal-view splitter
  // positions and the grid spacing.
  pkg.addXml("ppt/presProps.xml", std::string(kXmlDecl) + "<p:presentationPr" + pmlNamespaces() + "/>", ct::kPresProps);
  pkg.addXml("ppt/viewProps.xml",
             std::string(kXmlDecl) + "<p:viewPr" + pmlNamespaces() +
                 "><p:normalViewPr><p:restoredLeft sz=\"15620\"/><p:restoredTop sz=\"94660\"/></p:normalViewPr>"
                 "<p:gridSpacing cx=\"76200\" cy=\"76200\"/></p:viewPr>",
             ct::kViewProps);
  // The table style list only names kTableStyleId as the default, the same id each table frame
  // names.
  pkg.addXml("ppt/tableStyles.xml",
             std::string(kXmlDecl) + "<a:tblStyleLst xmlns:a=\"" + kNsA + "\" def=\"" + kTableStyleId + "\"/>",
             ct::kTableStyles);
  pkg.addXml("docProps/core.xml", coreXml(deck), ct::kCore);
  pkg.addXml("docProps/app.xml", appXml(deck, stats.notes, hidden), ct::kApp);
  // Stats are returned only after the package closes without throwing.
  pkg.close();
  return stats;
}

}  // namespace orvanta::deckgen
