// Real 97-2003 and OpenDocument decks through the installed LibreOffice:
// pieces in the source's format that LibreOffice opens again, with the
// right slides in the right pieces. Skipped where LibreOffice is missing.

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "cut_plan.h"
#include "cutter.h"
#include "deck_builder.h"
#include "error_trap.h"
#include "office_conversion.h"
#include "office_process.h"
#include "opc_package.h"
#include "package_checks.h"
#include "recording_host.h"
#include "xml_util.h"

namespace fs = std::filesystem;
using namespace orvanta;
using namespace orvanta::testing;

namespace {

// Resolves a path inside the test corpus folder, whose location is fixed at build time through
// ORVANTA_CORPUS_DIR.
std::string corpus(const std::string& rel) { return std::string(ORVANTA_CORPUS_DIR) + "/" + rel; }

// Skips the test when no soffice program is found; the trailing static_assert(true) makes each use
// of the macro need a semicolon, like a statement.
#define REQUIRE_LIBREOFFICE()                                                                \
  if (FindOfficeProgram().empty()) {                                                         \
    GTEST_SKIP() << "LibreOffice (soffice) is not on the PATH; scripts/test.sh installs it " \
                    "(libreoffice-impress)";                                                 \
  }                                                                                          \
  static_assert(true)

// LibreOffice's own plain conversion, all files in one run, with a profile
// of the test's own.
void convert(const std::vector<std::string>& files, const std::string& target, const std::string& outdir) {
  // Each run gets a fresh profile folder, so runs do not share LibreOffice settings, and the
  // folder goes away with the TempDir.
  TempDir profile;
  OfficeRun run;
  run.program = FindOfficeProgram();
  run.profileFolder = profile.file("profile");
  run.logFile = profile.file("log");
  // Every file is listed after the options, so a single LibreOffice start converts the source and
  // all the pieces alike.
  run.args = {"--convert-to", target, "--outdir", outdir};
  run.args.insert(run.args.end(), files.begin(), files.end());
  // The limit applies to the whole run, covering all the files in it together.
  run.timeLimit = std::chrono::minutes(5);
  RunOffice(run);
}

std::string converted(const std::string& outdir, const std::string& file, const std::string& extension) {
  return outdir + "/" + fs::path(file).stem().string() + "." + extension;
}

// Calls `f` with each slide's document, in slide order.
void forEachSlide(const std::string& pptx, const std::function<void(const pugi::xml_document&)>& f) {
  // The main presentation part is found through the package-level relationship of type
  // officeDocument; if there are several, the last one listed wins.
  auto pkg = opc::Package::open(pptx);
  std::string main;
  for (const auto& r : pkg->relationships("")) {
    if (r.type == opc::reltype::kOfficeDocument) main = r.resolved;
  }
  pugi::xml_document doc;
  xml::parse(doc, pkg->readXml(main), main);
  // Walks the presentation part for sldId entries in document order, which is the slide order;
  // returning false skips each entry's children, while returning true keeps the search going
  // elsewhere.
  xml::walk(doc, [&](pugi::xml_node n) {
    if (xml::localName(n) != "sldId") return true;
    // The slide is looked up by the entry's id in the relationships namespace, whatever prefix the
    // file binds to it; an id with no relationship throws Failure.
    const opc::Relationship* rel = pkg->relationship(main, xml::attribute(n, opc::ns::kRelationships, "id").value());
    if (!rel) throw Failure("no slide behind " + std::string(n.attribute("r:id").value()));
    pugi::xml_document slide;
    xml::parse(slide, pkg->readXml(rel->resolved), rel->resolved);
    f(slide);
    return false;
  });
}

// The text each slide shows, in slide order; fields (slide numbers, dates)
// are left out, as they rightly change with the slide's place.
std::vector<std::string> slideTexts(const std::string& pptx) {
  std::vector<std::string> texts;
  forEachSlide(pptx, [&](const pugi::xml_document& slide) {
    std::string text;
    xml::walk(slide, [&](pugi::xml_node e) {
      // Returning false skips the field together with its children, so the field's a:t text never
      // reaches the result.
      if (xml::localName(e) == "fld") return false;
      // Each run ends with "|", so the runs "Q3" and "review" give "Q3|review|" and cannot be
      // taken for a single run "Q3review".
      if (xml::localName(e) == "t") text += std::string(e.text().get()) + "|";
      return true;
    });
    texts.push_back(text);
  });
  return texts;
}

// Cuts `source` every `interval` slides and checks, through LibreOffice's
// conversion of source and pieces alike, that piece k shows the source's
// slides k*interval+1 ... in order.
void expectPiecesShowTheSourceSlides(const std::string& source, const std::string& outdir, int interval,
                                     const std::string& extension, SourceKind pieceKind) {
  RecordingHost host;
  CutFileByInterval(source, interval, outdir + "/", host);
  // Any message from the cut fails the test, and all the messages are printed.
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  const std::vector<std::string> pieces = sortedNamesIn(outdir);
  ASSERT_FALSE(pieces.empty());
  // The host must have heard of exactly as many saved files as the folder holds.
  ASSERT_EQ(host.saved.size(), pieces.size());

  TempDir back;
  std::vector<std::string> files = {source};
  const std::string stem = fs::path(source).stem().string();
  for (size_t i = 0; i < pieces.size(); ++i) {
    char name[64];
    // Builds the suffix for piece i: i = 0 gives "-0001.", so the first piece of Talk.odp must be
    // Talk-0001.odp.
    std::snprintf(name, sizeof name, "-%04zu.", i + 1);
    EXPECT_EQ(pieces[i], stem + name + extension);
    EXPECT_EQ(RecogniseSource(outdir + "/" + pieces[i]), pieceKind) << pieces[i];
    files.push_back(outdir + "/" + pieces[i]);
  }
  // The source and the pieces go through one LibreOffice run, so both sides of every comparison
  // pass through the same conversion.
  convert(files, "pptx", back.path());
  const std::vector<std::string> all = slideTexts(converted(back.path(), source, "pptx"));
  // If no slide had text, every slide would read as the empty string and any order of slides would
  // match.
  ASSERT_TRUE(std::any_of(all.begin(), all.end(), [](const std::string& t) { return !t.empty(); }))
      << "slides without text would prove nothing";
  // Ceiling of slides over interval: 33 slides by 3 give 11 pieces, and 7 by 3 give 3.
  const size_t expectedPieces = (all.size() + static_cast<size_t>(interval) - 1) / static_cast<size_t>(interval);
  ASSERT_EQ(pieces.size(), expectedPieces);
  // The host hears of each piece once it is in place, with the slides the
  // plan gave it, whichever way the piece came out.
  for (size_t i = 0; i < host.saved.size(); ++i) {
    EXPECT_EQ(host.saved[i], outdir + "/" + pieces[i]);
    std::vector<std::int32_t> slides;
    // Piece i holds slides i*interval+1 up to the smaller of (i+1)*interval and the slide count;
    // with 7 slides and interval 3, piece index 2 gets just {7}.
    for (size_t s = i * static_cast<size_t>(interval) + 1;
         s <= std::min((i + 1) * static_cast<size_t>(interval), all.size()); ++s) {
      slides.push_back(static_cast<std::int32_t>(s));
    }
    EXPECT_EQ(host.savedSlides[i], slides) << pieces[i];
  }
  // Index into the source's slides at which the current piece should begin.
  size_t next = 0;
  for (const std::string& piece : pieces) {
    SCOPED_TRACE(piece);
    const std::string reopened = converted(back.path(), piece, "pptx");
    ASSERT_TRUE(fs::exists(reopened)) << "LibreOffice does not open " << piece;
    const std::vector<std::string> texts = slideTexts(reopened);
    // Every piece holds a full interval except possibly the last, which holds what remains.
    EXPECT_EQ(texts.size(), std::min(static_cast<size_t>(interval), all.size() - next));
    for (size_t i = 0; i < texts.size() && next + i < all.size(); ++i) {
      EXPECT_EQ(texts[i], all[next + i]) << "slide " << i + 1;
    }
    // Advancing by the slides actually read keeps the comparison for the next piece aligned with
    // what this piece really held.
    next += texts.size();
  }
  // Together the pieces must account for every slide of the source.
  EXPECT_EQ(next, all.size());
}

TEST(LegacyDecks, aRealPowerPoint97DeckIsCutIntoPowerPoint97PiecesWithTheRightSlides) {
  REQUIRE_LIBREOFFICE();
  // 33 slides, with slide jumps that LibreOffice loses on the way.
  TempDir out;
  // Eleven pieces of three slides each are expected.
  expectPiecesShowTheSourceSlides(corpus("legacy/42486.ppt"), out.path(), 3, "ppt", SourceKind::PowerPoint97);
}

TEST(LegacyDecks, anOpenDocumentDeckIsCutIntoOpenDocumentPieces) {
  REQUIRE_LIBREOFFICE();
  TempDir dir;
  // The OpenDocument source is made by LibreOffice from a generated seven-slide deck; interval 3
  // then gives pieces of 3, 3 and 1 slides.
  writeDeck(plainDeck(7), dir.file("Talk.pptx"));
  fs::create_directories(dir.file("odp"));
  convert({dir.file("Talk.pptx")}, "odp", dir.file("odp"));
  const std::string odp = dir.file("odp/Talk.odp");
  // Checks the premise first: the converted file must be recognised as OpenDocument before it is
  // cut.
  ASSERT_EQ(RecogniseSource(odp), SourceKind::OpenDocument);
  fs::create_directories(dir.file("out"));
  expectPiecesShowTheSourceSlides(odp, dir.file("out"), 3, "odp", SourceKind::OpenDocument);
}

// A piece that holds every slide of the deck removes none: LibreOffice has
// nothing to undo after writing it, and the piece is still written.
TEST(LegacyDecks, aDeckCutIntoOnePieceGivesThatPiece) {
  REQUIRE_LIBREOFFICE();
  TempDir out;
  // SampleShow.ppt has two slides, so an interval of 5 puts both into one piece.
  expectPiecesShowTheSourceSlides(corpus("legacy/SampleShow.ppt"), out.path(), 5, "ppt", SourceKind::PowerPoint97);
  TempDir dir;
  writeDeck(plainDeck(3), dir.file("Short.pptx"));
  fs::create_directories(dir.file("odp"));
  convert({dir.file("Short.pptx")}, "odp", dir.file("odp"));
  fs::create_directories(dir.file("out"));
  // Three slides with interval 3 also give a single piece, this time from an OpenDocument source.
  expectPiecesShowTheSourceSlides(dir.file("odp/Short.odp"), dir.file("out"), 3, "odp", SourceKind::OpenDocument);
}

// An OpenDocument presentation written here: one slide per entry of
// `slides`, each the XML of its shapes.
void writeOdp(const std::string& path, const std::vector<std::string>& slides) {
  std::string body;
  for (size_t i = 0; i < slides.size(); ++i) {
    // Pages are named s1, s2 and so on, in the order given.
    body += "<draw:page draw:name=\"s" + std::to_string(i + 1) + "\">" + slides[i] + "</draw:page>";
  }
  const std::string content =
      R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content )"
      R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
      R"(xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" )"
      R"(xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" )"
      R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">)"
      "<office:body><office:presentation>" +
      body + "</office:presentation></office:body></office:document-content>";
  const std::string manifest =
      R"(<?xml version="1.0" encoding="UTF-8"?><manifest:manifest )"
      R"(xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">)"
      R"(<manifest:file-entry manifest:full-path="/" )"
      R"(manifest:media-type="application/vnd.oasis.opendocument.presentation"/>)"
      R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>)";
  // mimetype is listed first among the entries, where the OpenDocument package format expects it.
  writeRawZip(path, {{"mimetype", "application/vnd.oasis.opendocument.presentation"},
                     {"content.xml", content},
                     {"META-INF/manifest.xml", manifest}});
}

std::string customShape(const char* type, int x, int y, int w, int h, const char* text) {
  // Positions and sizes are whole centimetres; type goes into draw:type of the enhanced geometry,
  // and text becomes the shape's one paragraph.
  return "<draw:custom-shape svg:x=\"" + std::to_string(x) + "cm\" svg:y=\"" + std::to_string(y) + "cm\" svg:width=\"" +
         std::to_string(w) + "cm\" svg:height=\"" + std::to_string(h) + "cm\"><text:p>" + text +
         "</text:p><draw:enhanced-geometry draw:type=\"" + type + "\"/></draw:custom-shape>";
}

// Each slide's shapes as LibreOffice's Office Open XML export draws them:
// the geometry (preset or freeform) and the box of each.
std::vector<std::vector<std::string>> slideShapes(const std::string& pptx) {
  std::vector<std::vector<std::string>> all;
  forEachSlide(pptx, [&](const pugi::xml_document& slide) {
    std::vector<std::string> shapes;
    xml::walk(slide, [&](pugi::xml_node e) {
      // Only sp elements count as shapes; returning false stops the outer walk at each one, so an
      // sp nested inside another is not listed on its own.
      if (xml::localName(e) != "sp") return true;
      std::string box;
      xml::walk(e, [&](pugi::xml_node p) {
        const std::string name(xml::localName(p));
        // Offsets and sizes are the EMU values the export writes, added as words such as " off
        // x,y".
        if (name == "off") box += std::string(" off ") + p.attribute("x").value() + "," + p.attribute("y").value();
        // Only ext elements with a cx attribute are box sizes; other elements named ext, such as
        // extension list entries, have none.
        if (name == "ext" && p.attribute("cx")) {
          box += std::string(" ext ") + p.attribute("cx").value() + "," + p.attribute("cy").value();
        }
        if (name == "prstGeom") box += std::string(" preset ") + p.attribute("prst").value();
        if (name == "custGeom") box += " freeform";
        return true;
      });
      // A shape is described like " off x,y ext cx,cy preset moon", or with " freeform" for a
      // custom geometry.
      shapes.push_back(box);
      return false;
    });
    all.push_back(shapes);
  });
  return all;
}

// The same geometry in the same box; a text box that grows with its text
// may differ by a rounding of its height (well under 0.1 mm).
bool sameShape(const std::string& a, const std::string& b) {
  std::istringstream ia(a);
  std::istringstream ib(b);
  for (std::string wa, wb; ia >> wa && ib >> wb;) {
    // Equal words, geometry names included, match outright.
    if (wa == wb) continue;
    const size_t ca = wa.find(',');
    const size_t cb = wb.find(',');
    // Words that differ but are not coordinate pairs, such as two different preset names, make the
    // shapes differ.
    if (ca == std::string::npos || cb == std::string::npos) return false;
    // Each coordinate may differ by up to 3600 EMU, which is 0.1 mm at 360,000 EMU per centimetre;
    // 720000,1440000 and 720000,1443000 still match.
    if (std::llabs(std::stoll(wa.substr(0, ca)) - std::stoll(wb.substr(0, cb))) > 3600 ||
        std::llabs(std::stoll(wa.substr(ca + 1)) - std::stoll(wb.substr(cb + 1))) > 3600) {
      return false;
    }
  }
  // After the loop, both streams must also have reached their end.
  return ia.eof() && ib.eof();
}

// LibreOffice writes preset shapes that came in through Office Open XML back
// to 97-2003 as freeforms whose paths lie outside their boxes; a piece must
// keep them as LibreOffice's own re-save of the deck does.
TEST(LegacyDecks, piecesInTheirOwnFormatKeepEveryShapeWhereTheDeckHasIt) {
  REQUIRE_LIBREOFFICE();
  if (OfficePythonBridge(FindOfficeProgram()) != Installed::Yes) {
    GTEST_SKIP() << "LibreOffice's Python bridge (python3-uno) is missing; scripts/test.sh installs it";
  }
  TempDir dir;
  // Four slides, the first two with two shapes each; cut every 3 slides, this gives a piece of
  // three slides and a piece of one.
  writeOdp(dir.file("Shapes.odp"),
           {customShape("moon", 2, 2, 4, 6, "moon") + customShape("quad-bevel", 8, 2, 6, 3, "bevel"),
            customShape("pie", 2, 2, 5, 5, "pie") + customShape("can", 9, 2, 3, 5, "can"),
            customShape("heart", 3, 3, 4, 4, "heart"), customShape("sun", 4, 4, 5, 5, "sun")});
  fs::create_directories(dir.file("ppt"));
  // The 97-2003 source is produced by LibreOffice from the generated ODP.
  convert({dir.file("Shapes.odp")}, "ppt", dir.file("ppt"));
  const std::string source = dir.file("ppt/Shapes.ppt");
  ASSERT_EQ(RecogniseSource(source), SourceKind::PowerPoint97);

  // The same check runs on the converted .ppt and on the ODP it came from.
  for (const auto& [file, extension] : {std::pair{source, "ppt"}, std::pair{dir.file("Shapes.odp"), "odp"}}) {
    SCOPED_TRACE(extension);
    TempDir out;
    RecordingHost host;
    CutFileByInterval(file, 3, out.path() + "/", host);
    EXPECT_TRUE(host.messages.empty()) << host.allMessages();
    const std::vector<std::string> pieces = sortedNamesIn(out.path());
    ASSERT_EQ(pieces.size(), 2u);
    TempDir back;
    std::vector<std::string> files = {file};
    for (const std::string& p : pieces) files.push_back(out.file(p));
    // The source and its pieces go through one conversion to Office Open XML, so their shapes are
    // described the same way.
    convert(files, "pptx", back.path());
    const auto whole = slideShapes(converted(back.path(), file, "pptx"));
    ASSERT_EQ(whole.size(), 4u);
    // Two shapes on slide 1 show that the source's own shapes survived its conversion, so a later
    // mismatch points at the pieces.
    ASSERT_EQ(whole[0].size(), 2u) << "the source's shapes did not come through";
    std::vector<std::vector<std::string>> cut;
    for (const std::string& p : pieces) {
      const auto slides = slideShapes(converted(back.path(), p, "pptx"));
      // The pieces' slides are laid end to end in piece order, so cut[i] lines up with the
      // source's slide i+1.
      cut.insert(cut.end(), slides.begin(), slides.end());
    }
    ASSERT_EQ(cut.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) {
      ASSERT_EQ(cut[i].size(), whole[i].size()) << "slide " << i + 1;
      for (size_t k = 0; k < whole[i].size(); ++k) {
        EXPECT_TRUE(sameShape(cut[i][k], whole[i][k]))
            << "slide " << i + 1 << ": " << cut[i][k] << " against " << whole[i][k];
      }
    }
  }
}

std::vector<std::string> zipNames(const std::string& path) {
  std::vector<std::string> names;
  int err = 0;
  // Returns an empty list when the file cannot be opened as a zip; err is not examined.
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
    names.emplace_back(zip_get_name(z, static_cast<zip_uint64_t>(i), 0));
  // zip_discard closes the archive without writing anything back.
  zip_discard(z);
  return names;
}

// A picture linked to a local file stays out of the pieces in either
// format, with a warning: LibreOffice would store the file's bytes.
TEST(LegacyDecks, aLinkedLocalPictureIsNeverCopiedIntoAPiece) {
  REQUIRE_LIBREOFFICE();
  TempDir dir;
  // A real picture file next to the deck, referenced below by file URL, so a piece that took in
  // its bytes would gain a picture entry.
  std::ofstream(dir.file("secret.png"), std::ios::binary) << smallPng(0x12AB34, 40, 30);
  writeOdp(dir.file("Linked.odp"),
           {R"(<draw:frame svg:x="2cm" svg:y="2cm" svg:width="4cm" svg:height="4cm"><draw:image xlink:href=")" +
                FileUrl(dir.file("secret.png")) +
                R"(" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/></draw:frame>)" +
                customShape("moon", 8, 2, 3, 4, "kept"),
            customShape("sun", 2, 2, 4, 4, "two")});
  // Lets each run choose the pieces' format while keeping everything RecordingHost records.
  class FormatHost : public RecordingHost {
   public:
    PieceFormat pieceFormat() const override { return format; }
    PieceFormat format = PieceFormat::Same;
  };
  for (PieceFormat format : {PieceFormat::Same, PieceFormat::OfficeOpenXml}) {
    TempDir out;
    FormatHost host;
    host.format = format;
    // Interval 1 gives one piece per slide, so two pieces in all.
    CutFileByInterval(dir.file("Linked.odp"), 1, out.path() + "/", host);
    EXPECT_TRUE(host.messages.empty()) << host.allMessages();
    // The linked picture sits on slide 1 and must give exactly one warning, in either format.
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_NE(host.warnings[0].find("slide 1: linked picture"), std::string::npos) << host.warnings[0];
    const std::vector<std::string> pieces = sortedNamesIn(out.path());
    ASSERT_EQ(pieces.size(), 2u);
    for (const std::string& p : pieces) {
      for (const std::string& entry : zipNames(out.file(p))) {
        // Office Open XML packages keep pictures under media/ and OpenDocument ones under
        // Pictures/, so neither may appear in any entry of any piece.
        EXPECT_EQ(entry.find("media/"), std::string::npos) << p << ": " << entry;
        EXPECT_EQ(entry.find("Pictures/"), std::string::npos) << p << ": " << entry;
      }
    }
  }
}

TEST(LegacyDecks, piecesKeptInOfficeOpenXmlAreValidPackagesOfTheSourceSlides) {
  REQUIRE_LIBREOFFICE();
  // A host that asks for Office Open XML pieces even though the source is a 97-2003 deck.
  class XmlHost : public RecordingHost {
   public:
    PieceFormat pieceFormat() const override { return PieceFormat::OfficeOpenXml; }
  } host;
  TempDir out;
  const std::string source = corpus("legacy/SampleShow.ppt");
  CutFileByInterval(source, 1, out.path() + "/", host);
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  // Two slides with interval 1 must give exactly these two names, with pptx in place of the
  // source's ppt.
  ASSERT_EQ(sortedNamesIn(out.path()), (std::vector<std::string>{"SampleShow-0001.pptx", "SampleShow-0002.pptx"}));

  TempDir whole;
  // LibreOffice's own conversion of the whole deck serves as the reference for each slide's text.
  convert({source}, "pptx", whole.path());
  const std::vector<std::string> all = slideTexts(converted(whole.path(), source, "pptx"));
  ASSERT_EQ(all.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const std::string piece = out.path() + "/" + sortedNamesIn(out.path())[i];
    // Every problem that checkPackage finds is reported on its own for that piece.
    for (const auto& p : checkPackage(piece)) ADD_FAILURE() << piece << ": " << p;
    // Each piece holds exactly one slide, and its text must match the reference slide at the same
    // index.
    EXPECT_EQ(slideTexts(piece), std::vector<std::string>{all[i]});
  }
}

// A dry run reads the deck as the cut does and names the pieces the cut
// would write, in either format; it writes nothing beside them.
TEST(LegacyDecks, aDryRunPlansThePiecesOfAConvertedDeckUnderTheirFinalNames) {
  REQUIRE_LIBREOFFICE();
  TempDir out;
  const std::string source = corpus("legacy/SampleShow.ppt");
  for (const auto& [format, extension] :
       {std::pair{PieceFormat::Same, ".ppt"}, std::pair{PieceFormat::OfficeOpenXml, ".pptx"}}) {
    SCOPED_TRACE(extension);
    // Every(1) asks for one slide per piece, so SampleShow's two slides plan two pieces.
    const CutPlan plan = PlanFileCut(source, CutRequest::Every(1), out.path() + "/", format);
    EXPECT_EQ(plan.slideCount, 2);
    ASSERT_EQ(plan.pieces.size(), 2u);
    // The planned paths carry the final extension of the chosen format: .ppt for Same and .pptx
    // for Office Open XML.
    EXPECT_EQ(plan.pieces[0].path, out.file(std::string("SampleShow-0001") + extension));
    EXPECT_EQ(plan.pieces[1].path, out.file(std::string("SampleShow-0002") + extension));
  }
  // Both plans share out, so its staying empty after both shows that neither plan wrote a file.
  EXPECT_TRUE(sortedNamesIn(out.path()).empty());
}

TEST(LegacyDecks, filesThatCannotBeCutAreRefusedInClearWords) {
  REQUIRE_LIBREOFFICE();
  struct Case {
    const char* file;
    const char* words;
  };
  // pictures.ppt is a real deck that LibreOffice 7.4 cannot read.
  for (const Case& c : {Case{"legacy/pictures.ppt", "LibreOffice could not convert this file"},
                        Case{"legacy/Password_Protected-hello.ppt", "protected with a password"}}) {
    SCOPED_TRACE(c.file);
    TempDir out;
    RecordingHost host;
    CutFileByInterval(corpus(c.file), 3, out.path() + "/", host);
    // A refused file must reach the host as that single step alone, and every message is printed
    // if it does not.
    ASSERT_EQ(host.steps(), std::vector<int>{116}) << host.allMessages();
    EXPECT_NE(host.messages[0].find(c.words), std::string::npos) << host.messages[0];
    // A refused file leaves the output folder empty.
    EXPECT_TRUE(sortedNamesIn(out.path()).empty());
  }
}

}  // namespace
