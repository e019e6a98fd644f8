// What a piece carries besides its slides' own parts: the presentation
// part's lists, links between slides, ids, formats and shared parts.

#include <gtest/gtest.h>

#include <filesystem>

#include "application.h"
#include "cutter.h"
#include "deck_builder.h"
#include "error_trap.h"
#include "opc_package.h"
#include "package_checks.h"
#include "package_format.h"
#include "recording_host.h"
#include "xml_util.h"

namespace fs = std::filesystem;
using namespace orvanta;
using namespace orvanta::testing;

namespace {

// The namespace ends in a slash, so relationship types here are built by appending a bare word
// such as "slide", "chart" or "image".
const std::string kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Cuts src into pieces of interval slides each, opens the piece numbered piece and returns the
// bytes of part, or an empty string when that piece lacks the part; any message the cut raises is
// left in host for the caller to check.
std::string cutAndRead(const std::string& src, int interval, int piece, const std::string& part, RecordingHost& host,
                       const std::string& outDir) {
  // The output folder is passed as a prefix ending in a slash, so the pieces land directly inside
  // outDir.
  CutFileByInterval(src, interval, outDir + "/", host);
  std::string stem = fs::path(src).stem().string();
  std::string ext = fs::path(src).extension().string();
  char name[64];
  // Piece names are stem, a dash, the piece number padded to four digits, then the source's
  // extension with its dot: piece 2 of "Sec.pptx" is "Sec-0002.pptx".
  std::snprintf(name, sizeof name, "%s-%04d%s", stem.c_str(), piece, ext.c_str());
  auto pkg = opc::Package::open(outDir + "/" + name);
  const opc::PartInfo* p = pkg->find(part);
  // At most 1 << 24 bytes (16 MiB) are read; an absent part gives "" rather than a failure, so
  // callers test absence through find on the result.
  return p ? pkg->read(*p, 1 << 24) : std::string();
}

// Builds the same name as cutAndRead for a piece already written; ext must include its leading
// dot.
std::string piecePath(const std::string& dir, const std::string& stem, int n, const char* ext = ".pptx") {
  char name[64];
  std::snprintf(name, sizeof name, "%s-%04d%s", stem.c_str(), n, ext);
  return dir + "/" + name;
}

TEST(PieceStructure, sectionsAndCustomShowsKeepOnlyThePiecesSlides) {
  TempDir dir;
  TestDeck deck = plainDeck(4);
  // Custom shows name slides by the presentation's relationship ids, while the three sections list
  // slide ids 256 to 259 in pairs, with "Empty" holding none.
  deck.presentationExtra =
      "<p:custShowLst><p:custShow name=\"Short\" id=\"0\"><p:sldLst><p:sld r:id=\"rIdS1\"/><p:sld "
      "r:id=\"rIdS3\"/></p:sldLst></p:custShow>"
      "<p:custShow name=\"Tail\" id=\"1\"><p:sldLst><p:sld r:id=\"rIdS4\"/></p:sldLst></p:custShow></p:custShowLst>" +
      sectionListXml({{"Intro", {256, 257}}, {"Empty", {}}, {"Rest", {258, 259}}});
  writeDeck(deck, dir.file("Sec.pptx"));
  RecordingHost host;
  // With interval 2, piece 1 holds slides 1 and 2: "Intro" keeps both, "Rest" has none of them and
  // "Empty" has none at all, so both go; "Short" stays through slide 1 while "Tail" goes.
  std::string first = cutAndRead(dir.file("Sec.pptx"), 2, 1, "/ppt/presentation.xml", host, dir.path());
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  EXPECT_NE(first.find("name=\"Intro\""), std::string::npos);
  EXPECT_EQ(first.find("name=\"Rest\""), std::string::npos);
  EXPECT_EQ(first.find("name=\"Empty\""), std::string::npos);
  EXPECT_NE(first.find("name=\"Short\""), std::string::npos);
  EXPECT_EQ(first.find("name=\"Tail\""), std::string::npos);
  // Each problem that checkPackage reports fails the test separately, tagged with its piece
  // number.
  for (int n : {1, 2}) {
    for (const auto& p : checkPackage(piecePath(dir.path(), "Sec", n))) ADD_FAILURE() << n << ": " << p;
  }
  // Piece 2 holds slides 3 and 4, the mirror image of piece 1.
  auto second = opc::Package::open(piecePath(dir.path(), "Sec", 2));
  std::string pres = second->readXml("/ppt/presentation.xml");
  EXPECT_NE(pres.find("name=\"Rest\""), std::string::npos);
  EXPECT_EQ(pres.find("name=\"Intro\""), std::string::npos);
  // Slide numbers on the slides go on from where the piece starts.
  EXPECT_NE(pres.find("firstSlideNum=\"3\""), std::string::npos);
  // Piece 1 starts at slide 1 and carries no firstSlideNum attribute at all.
  EXPECT_EQ(first.find("firstSlideNum"), std::string::npos);
  // "Short" keeps slide 3 only; "Tail" keeps slide 4.
  EXPECT_NE(pres.find("name=\"Short\""), std::string::npos);
  EXPECT_NE(pres.find("name=\"Tail\""), std::string::npos);
}

// A presentation saved on its own (no sibling pieces) has nowhere to send
// a link to a slide it lacks.
TEST(PieceStructure, linksToSlidesInsideThePieceWorkAndOthersAreRemovedWithoutTheirText) {
  TempDir dir;
  TestDeck deck = plainDeck(4);
  auto jump = [](const char* rid, const char* text) {
    return std::string(
               "<p:sp><p:nvSpPr><p:cNvPr id=\"7\" "
               "name=\"Link\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:p><a:r>"
               "<a:rPr lang=\"en-US\"><a:hlinkClick r:id=\"") +
           rid + "\" action=\"ppaction://hlinksldjump\"/></a:rPr><a:t>" + text + "</a:t></a:r></a:p></p:txBody></p:sp>";
  };
  deck.slides[0].extraShapes = jump("rIdJ2", "to two") + jump("rIdJ4", "to four");
  deck.slides[0].extraRels = "<Relationship Id=\"rIdJ2\" Type=\"" + kRelNs +
                             "slide\" Target=\"slide2.xml\"/>"
                             "<Relationship Id=\"rIdJ4\" Type=\"" +
                             kRelNs + "slide\" Target=\"slide4.xml\"/>";
  writeDeck(deck, dir.file("Links.pptx"));
  {
    // The application is scoped to this block, so it closes once the piece has been saved and
    // before the file is read back.
    engine::Application app;
    engine::Presentation& source = app.open(dir.file("Links.pptx"));
    engine::Presentation& piece = app.add();
    // Each slide is copied and then pasted before the next one, so the piece receives slides 1 and
    // 2 in source order.
    for (int i = 1; i <= 2; ++i) {
      source.slide(i).copy();
      piece.paste();
    }
    piece.saveAs(piecePath(dir.path(), "Links", 1));
  }
  std::string slide = opc::Package::open(piecePath(dir.path(), "Links", 1))->readXml("/ppt/slides/slide1.xml");
  // The text of the dropped link stays; only the link itself goes.
  EXPECT_NE(slide.find("to four"), std::string::npos);
  EXPECT_NE(slide.find("r:id=\"rIdJ2\""), std::string::npos);
  // rIdJ4 must be gone from the slide XML as well as from its relationships, since a dangling r:id
  // would break the package.
  EXPECT_EQ(slide.find("rIdJ4"), std::string::npos);
  auto pkg = opc::Package::open(piecePath(dir.path(), "Links", 1));
  const opc::Relationship* r = pkg->relationship("/ppt/slides/slide1.xml", "rIdJ2");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->resolved, "/ppt/slides/slide2.xml");
  EXPECT_EQ(pkg->relationship("/ppt/slides/slide1.xml", "rIdJ4"), nullptr);
  EXPECT_TRUE(checkPackage(piecePath(dir.path(), "Links", 1)).empty());
  // A link whose slide lands in the piece under a new part name follows it.
  RecordingHost host2;
  TempDir out2;
  TestDeck back = plainDeck(4);
  // Slide 4 links back to slide 3; with interval 2 both land in piece 2 as slides 2 and 1, so the
  // link on slide2.xml must now resolve to slide1.xml.
  back.slides[3].extraShapes = jump("rIdJ3", "to three");
  back.slides[3].extraRels = "<Relationship Id=\"rIdJ3\" Type=\"" + kRelNs + "slide\" Target=\"slide3.xml\"/>";
  writeDeck(back, out2.file("Back.pptx"));
  CutFileByInterval(out2.file("Back.pptx"), 2, out2.path() + "/", host2);
  auto second = opc::Package::open(piecePath(out2.path(), "Back", 2));
  ASSERT_NE(second->relationship("/ppt/slides/slide2.xml", "rIdJ3"), nullptr);
  EXPECT_EQ(second->relationship("/ppt/slides/slide2.xml", "rIdJ3")->resolved, "/ppt/slides/slide1.xml");
}

TEST(PieceStructure, slideIdsCountingDownFromTheTopStayValidAndUnique) {
  TempDir dir;
  TestDeck deck = plainDeck(3);
  // 2147483647 is the largest signed 32-bit value, so these two ids sit at the very top of the
  // range.
  deck.slides[0].id = 2147483647u;
  deck.slides[1].id = 2147483646u;
  deck.slides[2].id = 12;  // below the allowed range
  writeDeck(deck, dir.file("Ids.pptx"));
  RecordingHost host;
  // Interval 3 puts all three slides into a single piece, so one presentation part holds every id.
  std::string pres = cutAndRead(dir.file("Ids.pptx"), 3, 1, "/ppt/presentation.xml", host, dir.path());
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  EXPECT_NE(pres.find("id=\"2147483647\""), std::string::npos);
  EXPECT_NE(pres.find("id=\"2147483646\""), std::string::npos);
  // The two top ids are expected to stay as they were, while id 12 comes out as 256.
  EXPECT_NE(pres.find("id=\"256\""), std::string::npos);
  EXPECT_TRUE(checkPackage(piecePath(dir.path(), "Ids", 1)).empty());
}

TEST(PieceStructure, collidingMasterAndLayoutIdsAreRenumbered) {
  TempDir dir;
  TestDeck deck = plainDeck(2);
  writeDeck(deck, dir.file("tmp.pptx"));
  // The deck is first written plainly so that its generated master can be read back and edited.
  auto pkg = opc::Package::open(dir.file("tmp.pptx"));
  std::string master = pkg->readXml("/ppt/slideMasters/slideMaster1.xml");
  // The first occurrence of "2147483649" is replaced by a string of the same length; if the
  // builder did not write that id, find returns npos and replace throws std::out_of_range.
  master.replace(master.find("2147483649"), 10, "2147483648");  // same as the master's own id
  deck.extraEntries["ppt/slideMasters/slideMaster1.xml"] = master;
  // Writing again with the edited master supplied through extraEntries gives a deck that differs
  // only in that one id.
  writeDeck(deck, dir.file("Dup.pptx"));
  ASSERT_FALSE(checkPackage(dir.file("Dup.pptx")).empty());  // the source itself is broken
  RecordingHost host;
  // Two slides at interval 2 make a single piece, Dup-0001.pptx.
  CutFileByInterval(dir.file("Dup.pptx"), 2, dir.path() + "/", host);
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  for (const auto& p : checkPackage(piecePath(dir.path(), "Dup", 1))) ADD_FAILURE() << p;
}

TEST(PieceStructure, theFormatFollowsTheExtensionAndMacrosOnlyStayInMacroFormats) {
  TempDir dir;
  TestDeck deck = plainDeck(2);
  deck.mainContentType = "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml";
  // The explicit length of 13 keeps exactly the bytes of the literal as the VBA part.
  deck.extraEntries["ppt/vbaProject.bin"] = std::string("\xD0\xCF\x11\xE0 fake vba", 13);
  deck.extraContentTypes =
      "<Override PartName=\"/ppt/vbaProject.bin\" ContentType=\"application/vnd.ms-office.vbaProject\"/>";
  // The VBA part is reachable only through this relationship from the presentation part.
  deck.presentationRelsExtra =
      "<Relationship Id=\"rIdVba\" Type=\"http://schemas.microsoft.com/office/2006/relationships/vbaProject\" "
      "Target=\"vbaProject.bin\"/>";
  writeDeck(deck, dir.file("Macro.pptm"));
  engine::Application app;
  engine::Presentation& p = app.open(dir.file("Macro.pptm"));
  p.slide(1).copy();
  engine::Presentation& piece = app.add();
  piece.paste();
  // The same pasted piece is saved under six extensions; each save must pass checkPackage, and its
  // main content type and whether it keeps the VBA part must both match what formatForExtension
  // gives for that extension, so a pptx save drops the macros while a pptm save keeps them.
  for (const char* ext : {"pptm", "pptx", "ppsx", "ppsm", "potx", "potm"}) {
    SCOPED_TRACE(ext);
    const std::string out = dir.file(std::string("piece.") + ext);
    piece.saveAs(out);
    for (const auto& pr : checkPackage(out)) ADD_FAILURE() << pr;
    PackageSummary s = summarize(out);
    EXPECT_EQ(s.mainContentType, engine::formatForExtension(ext)->mainContentType);
    EXPECT_EQ(s.hasVba, engine::formatForExtension(ext)->macroEnabled);
  }
  // The extension tells the format in any case, and only the last one counts.
  piece.saveAs(dir.file("piece.odp.PPSM"));
  // "piece.odp.PPSM" is read as ppsm: the last extension counts, whatever its case.
  EXPECT_EQ(summarize(dir.file("piece.odp.PPSM")).mainContentType, engine::formatForExtension("ppsm")->mainContentType);
  // These three throw: odp is no supported format, "piece" has no extension, and std::filesystem
  // gives ".pptx" an empty extension because a leading dot belongs to the stem.
  EXPECT_THROW(piece.saveAs(dir.file("piece.odp")), Failure);
  EXPECT_THROW(piece.saveAs(dir.file("piece")), Failure);
  EXPECT_THROW(piece.saveAs(dir.file(".pptx")), Failure);
  // path() is expected to give the folder of the last save that worked, unchanged by the three
  // that threw.
  EXPECT_EQ(piece.path(), dir.path());
}

TEST(PieceStructure, aChartUsedByTwoSlidesGetsACopyForEach) {
  TempDir dir;
  TestDeck deck = plainDeck(2);
  const std::string chartRel =
      "<Relationship Id=\"rIdC\" Type=\"" + kRelNs + "chart\" Target=\"../charts/chart1.xml\"/>";
  const std::string frame =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" "
      "name=\"Chart\"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>"
      "<p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"100\" cy=\"100\"/></p:xfrm><a:graphic><a:graphicData "
      "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart "
      "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
      "r:id=\"rIdC\"/></a:graphicData></a:graphic></p:graphicFrame>";
  // Both slides get the same frame and the same relationship, so both point at the single part
  // chart1.xml.
  for (auto& s : deck.slides) {
    s.extraShapes = frame;
    s.extraRels = chartRel;
  }
  deck.extraEntries["ppt/charts/chart1.xml"] =
      "<?xml version=\"1.0\"?><c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><c:externalData "
      "r:id=\"rId1\"/></c:chartSpace>";
  // The chart in turn relates an embedded workbook, so copying the chart must also copy what the
  // chart relates.
  deck.extraEntries["ppt/charts/_rels/chart1.xml.rels"] =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" +
      kRelNs + "package\" Target=\"../embeddings/Book1.xlsx\"/></Relationships>";
  // The workbook is only placeholder bytes; it is carried but never opened.
  deck.extraEntries["ppt/embeddings/Book1.xlsx"] = "PK fake workbook";
  deck.extraContentTypes =
      "<Override PartName=\"/ppt/charts/chart1.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.drawingml.chart+xml\"/>"
      "<Override PartName=\"/ppt/embeddings/Book1.xlsx\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet\"/>";
  writeDeck(deck, dir.file("Charts.pptx"));
  RecordingHost host;
  CutFileByInterval(dir.file("Charts.pptx"), 2, dir.path() + "/", host);
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  const std::string piece = piecePath(dir.path(), "Charts", 1);
  for (const auto& p : checkPackage(piece)) ADD_FAILURE() << p;
  // Each slide in the piece must still match its counterpart in the source.
  for (int i : {1, 2}) EXPECT_TRUE(compareSlide(dir.file("Charts.pptx"), i, piece, i).empty());
  auto pkg = opc::Package::open(piece);
  std::string c1 = pkg->relationship("/ppt/slides/slide1.xml", "rIdC")->resolved;
  std::string c2 = pkg->relationship("/ppt/slides/slide2.xml", "rIdC")->resolved;
  // The two slides must resolve to different chart parts, and each chart copy must relate a
  // workbook of its own.
  EXPECT_NE(c1, c2);
  EXPECT_NE(pkg->relationship(c1, "rId1")->resolved, pkg->relationship(c2, "rId1")->resolved);
}

TEST(PieceStructure, notesKeepTheirMasterAndPointBackToTheirOwnSlide) {
  TempDir dir;
  TestDeck deck = plainDeck(4);
  // Every slide has notes and slide 4 is hidden, so piece 2, holding slides 3 and 4, should count
  // 2 slides, 2 notes and 1 hidden slide.
  for (auto& s : deck.slides) s.notes = true;
  deck.slides[3].hidden = true;
  writeDeck(deck, dir.file("Notes.pptx"));
  RecordingHost host;
  std::string app = cutAndRead(dir.file("Notes.pptx"), 2, 2, "/docProps/app.xml", host, dir.path());
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  EXPECT_NE(app.find("<Slides>2</Slides>"), std::string::npos) << app;
  EXPECT_NE(app.find("<Notes>2</Notes>"), std::string::npos);
  EXPECT_NE(app.find("<HiddenSlides>1</HiddenSlides>"), std::string::npos);
  for (int n : {1, 2}) {
    for (const auto& p : checkPackage(piecePath(dir.path(), "Notes", n))) ADD_FAILURE() << p;
  }
  auto pkg = opc::Package::open(piecePath(dir.path(), "Notes", 2));
  // The notes master travels with the notes, while the notes of slides outside the piece do not.
  EXPECT_NE(pkg->find("/ppt/notesMasters/notesMaster1.xml"), nullptr);
  EXPECT_EQ(pkg->find("/ppt/notesSlides/notesSlide1.xml"), nullptr);  // slide 1's notes stay out
}

TEST(PieceStructure, unusualNamespacePrefixesAreUnderstood) {
  TempDir dir;
  TestDeck deck = plainDeck(2);
  writeDeck(deck, dir.file("tmp.pptx"));
  auto pkg = opc::Package::open(dir.file("tmp.pptx"));
  // Rename the prefixes of presentation.xml: pp for PresentationML, rel for
  // relationships, default namespace for nothing.
  std::string pres = pkg->readXml("/ppt/presentation.xml");
  // Searching resumes just past the inserted text, so the replacement is never matched again:
  // "<p:sld" becomes "<pp:sld" and the search continues after "<pp:".
  auto replaceAll = [](std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
      s.replace(at, from.size(), to);
    return s;
  };
  pres = replaceAll(pres, "<p:", "<pp:");
  pres = replaceAll(pres, "</p:", "</pp:");
  pres = replaceAll(pres, "xmlns:p=", "xmlns:pp=");
  // The relationship prefix is renamed on the r:id attributes and on its namespace declaration, so
  // both stay bound to the same namespace.
  pres = replaceAll(pres, "r:id=", "rel:id=");
  pres = replaceAll(pres, "xmlns:r=", "xmlns:rel=");
  deck.extraEntries["ppt/presentation.xml"] = pres;
  writeDeck(deck, dir.file("Prefixes.pptx"));
  RecordingHost host;
  CutFileByInterval(dir.file("Prefixes.pptx"), 1, dir.path() + "/", host);
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  // Interval 1 over two slides saves two pieces; host.saved[1] is the one holding source slide 2.
  ASSERT_EQ(host.saved.size(), 2u);
  for (const auto& p : checkPackage(host.saved[1])) ADD_FAILURE() << p;
  // Source slide 2 becomes slide 1 of its piece.
  EXPECT_TRUE(compareSlide(dir.file("Prefixes.pptx"), 2, host.saved[1], 1).empty());
}

TEST(PieceStructure, aSingleSpaceOfTextSurvives) {
  TempDir dir;
  TestDeck deck = plainDeck(1);
  // The title is a single space, which a careless XML rewrite could drop as whitespace.
  deck.slides[0].title = " ";
  deck.slides[0].background = "<p:bgPr><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:effectLst/></p:bgPr>";
  writeDeck(deck, dir.file("Space.pptx"));
  engine::Application app;
  engine::Presentation& p = app.open(dir.file("Space.pptx"));
  engine::Slide s = p.slide(1);
  s.copy();
  engine::Presentation& piece = app.add();
  engine::Slide pasted = piece.paste();
  pasted.backgroundFill().setForeColor(engine::ColorFormat{"<a:srgbClr val=\"00FF00\"/>"});  // forces a rewrite
  piece.saveAs(dir.file("out.pptx"));
  auto pkg = opc::Package::open(dir.file("out.pptx"));
  // The rewritten slide must still hold the space as its run's text.
  EXPECT_NE(pkg->readXml("/ppt/slides/slide1.xml").find("<a:t> </a:t>"), std::string::npos);
}

TEST(PieceStructure, onlyWhatTheSlidesUseIsWritten) {
  TempDir dir;
  TestDeck deck = plainDeck(3);
  deck.slides[2].extraShapes =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"9\" name=\"P\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
      "<a:blip r:embed=\"rIdImg\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr/></p:pic>";
  deck.slides[2].extraRels =
      "<Relationship Id=\"rIdImg\" Type=\"" + kRelNs + "image\" Target=\"../media/image7.png\"/>";
  // The picture is used only by slide 3, so only the piece holding slide 3 may carry it.
  deck.extraEntries["ppt/media/image7.png"] = smallPng();
  deck.extraEntries["docProps/thumbnail.jpeg"] = smallJpeg();
  writeDeck(deck, dir.file("Lean.pptx"));
  RecordingHost host;
  CutFileByInterval(dir.file("Lean.pptx"), 2, dir.path() + "/", host);
  PackageSummary first = summarize(piecePath(dir.path(), "Lean", 1));
  auto has = [](const PackageSummary& s, const std::string& n) {
    return std::find(s.partNames.begin(), s.partNames.end(), n) != s.partNames.end();
  };
  // Piece 1 holds slides 1 and 2, so neither slide 3 nor its picture may appear, while the core
  // properties part is kept.
  EXPECT_FALSE(has(first, "/ppt/media/image7.png"));
  EXPECT_FALSE(has(first, "/ppt/slides/slide3.xml"));
  EXPECT_TRUE(has(first, "/docProps/core.xml"));
  PackageSummary second = summarize(piecePath(dir.path(), "Lean", 2));
  EXPECT_TRUE(has(second, "/ppt/media/image7.png"));
  // In piece 2, source slide 3 is written as slide1.xml and brings its picture along.
  EXPECT_TRUE(has(second, "/ppt/slides/slide1.xml"));
  EXPECT_FALSE(has(second, "/ppt/slides/slide3.xml"));
}

}  // namespace

namespace {

TEST(PieceStructure, partNamesNeedingEscapesStayConsistent) {
  TempDir dir;
  TestDeck deck = plainDeck(2);
  deck.slides[1].extraShapes =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"9\" name=\"P\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
      "<a:blip r:embed=\"rIdImg\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr/></p:pic>";
  deck.slides[1].extraRels =
      "<Relationship Id=\"rIdImg\" Type=\"" + kRelNs + "image\" Target=\"../media/my%20photo.png\"/>";
  // The zip entry name itself contains "%20", which, read as a part name, stands for a space.
  deck.extraEntries["ppt/media/my%20photo.png"] = smallPng();
  writeDeck(deck, dir.file("Names.pptx"));
  RecordingHost host;
  CutFileByInterval(dir.file("Names.pptx"), 1, dir.path() + "/", host);
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  ASSERT_EQ(host.saved.size(), 2u);
  for (const auto& p : checkPackage(host.saved[1])) ADD_FAILURE() << p;
  for (const auto& p : compareSlide(dir.file("Names.pptx"), 2, host.saved[1], 1)) ADD_FAILURE() << p;
  auto pkg = opc::Package::open(host.saved[1]);
  // The piece is looked up by its decoded part name, with a real space.
  const opc::PartInfo* pic = pkg->find("/ppt/media/my photo.png");
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->entryName, "ppt/media/my%20photo.png");  // the zip entry as the source named it
  // The slide's relationship keeps the escaped target, so the target, the part name and the entry
  // name stay consistent with one another.
  EXPECT_NE(pkg->readXml("/ppt/slides/_rels/slide1.xml.rels").find("Target=\"../media/my%20photo.png\""),
            std::string::npos);
}

}  // namespace
