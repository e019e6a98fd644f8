// Links between slides that a cut puts into different pieces: a jump to a
// slide of the same piece stays a slide jump, a jump to a slide another
// piece holds opens that piece at that slide, and jumps that need no
// target stay as they are.

#include <gtest/gtest.h>

#include <map>
#include <pugixml.hpp>
#include <set>
#include <vector>

#include "cutter.h"
#include "deck_builder.h"
#include "opc_package.h"
#include "package_checks.h"
#include "recording_host.h"
#include "slide_links.h"
#include "xml_util.h"

using namespace orvanta;
using namespace orvanta::testing;

namespace {

const std::string kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr std::string_view kR = opc::ns::kRelationships;

std::string slideRel(const std::string& id, int slide, const std::string& folder = "") {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kRelNs + "slide\" Target=\"" + folder + "slide" +
         std::to_string(slide) + ".xml\"/>";
}

// A text box whose one run links to a slide; the run's text names the link.
std::string runLink(const std::string& relId, const std::string& text) {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"10\" name=\"Box " + text +
         "\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:p><a:r><a:rPr "
         "lang=\"en-US\"><a:hlinkClick r:id=\"" +
         relId + "\" action=\"ppaction://hlinksldjump\"/></a:rPr><a:t>" + text + "</a:t></a:r></a:p></p:txBody></p:sp>";
}

// A shape whose click (and, when given, hover) is the link: an action
// button. The shape's name names the link.
std::string shapeLink(const std::string& name, const std::string& click, const std::string& hover = "") {
  std::string links = "<a:hlinkClick r:id=\"" + click + "\" action=\"ppaction://hlinksldjump\"/>";
  if (!hover.empty()) links += "<a:hlinkHover r:id=\"" + hover + "\" action=\"ppaction://hlinksldjump\"/>";
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"11\" name=\"" + name + "\">" + links +
         "</p:cNvPr><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:prstGeom "
         "prst=\"actionButtonBackPrevious\"><a:avLst/></a:prstGeom></p:spPr></p:sp>";
}

struct Link {
  std::string action;
  std::string relType;  // last segment of the relationship type
  std::string target;   // resolved part name, or the external target as written
  bool external = false;
  std::string tooltip;  // the title shown over the link
};

// Every link of a part, by the text of its run or the name of its shape
// ("<name> hover" for a hover link).
std::map<std::string, Link> linksOf(const opc::Package& pkg, const std::string& part) {
  std::map<std::string, Link> links;
  pugi::xml_document doc;
  xml::parse(doc, pkg.readXml(part), part);
  xml::walk(doc.document_element(), [&](pugi::xml_node n) {
    const std::string_view local = xml::localName(n);
    if (local != "hlinkClick" && local != "hlinkHover") return true;
    std::string key;
    if (xml::localName(n.parent()) == "rPr") {
      key = xml::child(n.parent().parent(), opc::ns::kDrawingML, "t").text().get();
    } else {
      key = n.parent().attribute("name").value();
    }
    if (local == "hlinkHover") key += " hover";
    Link link;
    link.action = n.attribute("action").value();
    link.tooltip = n.attribute("tooltip").value();
    if (const opc::Relationship* r = pkg.relationship(part, xml::attribute(n, kR, "id").value())) {
      link.relType = r->type.substr(r->type.rfind('/') + 1);
      link.target = r->external ? r->target : r->resolved;
      link.external = r->external;
    }
    links[key] = link;
    return true;
  });
  return links;
}

std::string pieceName(const std::string& stem, int piece) {
  char number[16];
  std::snprintf(number, sizeof number, "%04d", piece);
  return stem + "-" + number + ".pptx";
}

// What a link to source slide `slide` must be in piece `from` of a cut
// every `interval` slides.
void expectLinkTo(const Link& link, int slide, int from, int interval, const std::string& encodedStem) {
  const int piece = (slide - 1) / interval + 1;
  const int index = (slide - 1) % interval + 1;
  if (piece == from) {
    EXPECT_EQ(link.action, "ppaction://hlinksldjump");
    EXPECT_EQ(link.relType, "slide");
    EXPECT_EQ(link.target, "/ppt/slides/slide" + std::to_string(index) + ".xml");
  } else {
    EXPECT_EQ(link.action, "ppaction://hlinkpres?slideindex=" + std::to_string(index));
    EXPECT_EQ(link.relType, "hyperlink");
    EXPECT_TRUE(link.external);
    EXPECT_EQ(link.target, pieceName(encodedStem, piece));
  }
}

// Cuts `source` every `interval` slides into `folder`; a cut of these decks
// reports nothing.
void cutWithoutMessages(const std::string& source, int interval, const std::string& folder) {
  RecordingHost host;
  CutFileByInterval(source, interval, folder + "/", host);
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
}

void expectValidPieces(const std::string& source, const std::string& folder, const std::string& stem, int slides,
                       int interval) {
  for (int s = 1; s <= slides; ++s) {
    const std::string piece = folder + "/" + pieceName(stem, (s - 1) / interval + 1);
    for (const auto& p : compareSlide(source, s, piece, (s - 1) % interval + 1)) ADD_FAILURE() << piece << ": " << p;
    if ((s - 1) % interval == 0) {
      for (const auto& p : checkPackage(piece)) ADD_FAILURE() << piece << ": " << p;
    }
  }
}

class ContentsDeck : public ::testing::TestWithParam<int> {};

TEST_P(ContentsDeck, linksToEveryChapterAndBackKeepWorkingAcrossPieces) {
  const int interval = GetParam();
  constexpr int kChapters = 6;
  TestDeck deck = plainDeck(kChapters + 1);
  for (int s = 2; s <= kChapters + 1; ++s) {
    const std::string id = "rIdC" + std::to_string(s);
    deck.slides[0].extraShapes += runLink(id, "Chapter " + std::to_string(s));
    deck.slides[0].extraRels += slideRel(id, s);
    deck.slides[static_cast<size_t>(s - 1)].extraShapes = shapeLink("Back", "rIdBack");
    deck.slides[static_cast<size_t>(s - 1)].extraRels = slideRel("rIdBack", 1);
  }
  TempDir dir;
  const std::string source = dir.file("Course Deck.pptx");
  writeDeck(deck, source);
  cutWithoutMessages(source, interval, dir.path());

  const std::string stem = "Course Deck", encoded = "Course%20Deck";  // the target is a URI
  auto contents = opc::Package::open(dir.file(pieceName(stem, 1)));
  const auto links = linksOf(*contents, "/ppt/slides/slide1.xml");
  ASSERT_EQ(links.size(), static_cast<size_t>(kChapters));
  for (int s = 2; s <= kChapters + 1; ++s) {
    SCOPED_TRACE("chapter on slide " + std::to_string(s));
    expectLinkTo(links.at("Chapter " + std::to_string(s)), s, 1, interval, encoded);
  }
  for (int s = 2; s <= kChapters + 1; ++s) {
    SCOPED_TRACE("back from slide " + std::to_string(s));
    const int piece = (s - 1) / interval + 1;
    auto pkg = opc::Package::open(dir.file(pieceName(stem, piece)));
    const auto back = linksOf(*pkg, "/ppt/slides/slide" + std::to_string((s - 1) % interval + 1) + ".xml");
    ASSERT_EQ(back.count("Back"), 1u);
    expectLinkTo(back.at("Back"), 1, piece, interval, encoded);
  }
  expectValidPieces(source, dir.path(), stem, kChapters + 1, interval);
}

INSTANTIATE_TEST_SUITE_P(CutEvery, ContentsDeck, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& p) { return "every" + std::to_string(p.param); });

TEST(SlideLinks, linksInNotesGroupsAndPicturesAndOnHoverCrossPiecesToo) {
  TestDeck deck = plainDeck(6);
  TestSlide& second = deck.slides[1];
  second.notes = true;
  const std::string picture =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"20\" name=\"Photo\"><a:hlinkClick r:id=\"rIdP4\" "
      "action=\"ppaction://hlinksldjump\" tooltip=\"Chapter &amp; verse\"/><a:hlinkHover r:id=\"rIdP1\" "
      "action=\"ppaction://hlinksldjump\"/>"
      "</p:cNvPr><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"rIdImg\"/><a:stretch><a:fillRect/>"
      "</a:stretch></p:blipFill><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"100\" cy=\"100\"/></a:xfrm>"
      "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";
  const std::string group =
      "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"30\" name=\"Group\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" +
      shapeLink("Inner", "rIdG6") + "</p:grpSp>";
  // Jumps that need no target, and a plain web link, stay as they are.
  const std::string relative =
      "<p:sp><p:nvSpPr><p:cNvPr id=\"40\" name=\"Next\"><a:hlinkClick r:id=\"\" "
      "action=\"ppaction://hlinkshowjump?jump=nextslide\"/></p:cNvPr><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>"
      "<p:sp><p:nvSpPr><p:cNvPr id=\"41\" name=\"Web\"><a:hlinkClick r:id=\"rIdWeb\"/></p:cNvPr><p:cNvSpPr/><p:nvPr/>"
      "</p:nvSpPr><p:spPr/></p:sp>";
  second.extraShapes = picture + group + relative;
  second.extraRels = slideRel("rIdP4", 4) + slideRel("rIdP1", 1) + slideRel("rIdG6", 6) +
                     "<Relationship Id=\"rIdImg\" Type=\"" + kRelNs + "image\" Target=\"../media/image1.png\"/>" +
                     "<Relationship Id=\"rIdWeb\" Type=\"" + kRelNs +
                     "hyperlink\" Target=\"https://example.org/a?b=1\" TargetMode=\"External\"/>";
  deck.extraEntries["ppt/media/image1.png"] = smallPng();
  // The notes page names its slide first, then links to a slide of the same
  // piece and to one of the next.
  deck.extraEntries["ppt/notesSlides/notesSlide2.xml"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<p:notes "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree><p:nvGrpSpPr>"
      "<p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" +
      runLink("rIdN3", "see three") + runLink("rIdN5", "see five") + "</p:spTree></p:cSld></p:notes>";
  deck.extraEntries["ppt/notesSlides/_rels/notesSlide2.xml.rels"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
      kRelNs + "notesMaster\" Target=\"../notesMasters/notesMaster1.xml\"/>" + slideRel("rId2", 2, "../slides/") +
      slideRel("rIdN3", 3, "../slides/") + slideRel("rIdN5", 5, "../slides/") + "</Relationships>";
  TempDir dir;
  const std::string source = dir.file("Deck.pptx");
  writeDeck(deck, source);
  cutWithoutMessages(source, 3, dir.path());

  auto piece = opc::Package::open(dir.file("Deck-0001.pptx"));
  const auto links = linksOf(*piece, "/ppt/slides/slide2.xml");
  expectLinkTo(links.at("Photo"), 4, 1, 3, "Deck");
  // The link's title stays with it. The jump names the slide by its number
  // alone (no slidetitle), the only form Microsoft's notes on PowerPoint's
  // actions give; expectLinkTo holds the action to exactly that.
  EXPECT_EQ(links.at("Photo").tooltip, "Chapter & verse");
  expectLinkTo(links.at("Photo hover"), 1, 1, 3, "Deck");
  expectLinkTo(links.at("Inner"), 6, 1, 3, "Deck");
  EXPECT_EQ(links.at("Next").action, "ppaction://hlinkshowjump?jump=nextslide");
  EXPECT_EQ(links.at("Next").relType, "");
  EXPECT_EQ(links.at("Web").target, "https://example.org/a?b=1");
  EXPECT_EQ(links.at("Web").action, "");

  const opc::Relationship* notesRel = nullptr;
  for (const auto& r : piece->relationships("/ppt/slides/slide2.xml")) {
    if (r.type == opc::reltype::kNotesSlide) notesRel = &r;
  }
  ASSERT_NE(notesRel, nullptr);
  const auto notes = linksOf(*piece, notesRel->resolved);
  expectLinkTo(notes.at("see three"), 3, 1, 3, "Deck");
  expectLinkTo(notes.at("see five"), 5, 1, 3, "Deck");
  expectValidPieces(source, dir.path(), "Deck", 6, 3);
}

// Every part of a piece, inflated and joined, to search for what must not
// be in it.
std::string allBytesOf(const std::string& piece) {
  auto pkg = opc::Package::open(piece);
  std::string all;
  for (const opc::PartInfo& part : pkg->parts()) all += pkg->read(part, 64u << 20) + "\n";
  return all;
}

// A slide reached from another through a relationship of any type other
// than the slide type (an internal hyperlink, a type no one knows, from a
// slide, the presentation or the package) is never taken into a piece: a
// hyperlink opens the sibling piece that holds it, any other reference
// goes, and nothing of the slide (text, picture, notes) is in the piece.
TEST(SlideLinks, noRelationshipOfAnyTypeBringsAnotherSlideIntoAPiece) {
  const std::string unknown = "http://example.org/2026/relationships/reference";
  TestDeck deck = plainDeck(4);
  const std::vector<std::string> titles = {"Alpha-Title", "Bravo-Title", "Charlie-Title", "Delta-Title"};
  for (size_t i = 0; i < titles.size(); ++i) deck.slides[i].title = titles[i];
  // Slide 3 shows a picture of its own; slide 4 has notes of its own.
  const std::string charliePicture = smallPng(0x123456, 9, 7);
  deck.extraEntries["ppt/media/charlie.png"] = charliePicture;
  deck.slides[2].extraRels =
      "<Relationship Id=\"rIdImg\" Type=\"" + kRelNs + "image\" Target=\"../media/charlie.png\"/>";
  deck.slides[2].extraShapes =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"20\" name=\"Photo\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
      "<a:blip r:embed=\"rIdImg\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr/></p:pic>";
  deck.slides[3].notes = true;
  // Slide 1: an internal hyperlink to slide 3, and references of an unknown
  // type to slides 2 and 4 and to slide 4's notes page.
  deck.slides[0].extraRels = "<Relationship Id=\"rIdH\" Type=\"" + kRelNs + "hyperlink\" Target=\"slide3.xml\"/>" +
                             "<Relationship Id=\"rIdU4\" Type=\"" + unknown + "\" Target=\"slide4.xml\"/>" +
                             "<Relationship Id=\"rIdU2\" Type=\"" + unknown + "\" Target=\"slide2.xml\"/>" +
                             "<Relationship Id=\"rIdUN\" Type=\"" + unknown +
                             "\" Target=\"../notesSlides/notesSlide4.xml\"/>";
  auto tagged = [](const std::string& relId) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"12\" name=\"Tagged\"/><p:cNvSpPr/><p:nvPr><p:custDataLst><p:tags r:id=\"" +
           relId + "\"/></p:custDataLst></p:nvPr></p:nvSpPr><p:spPr/></p:sp>";
  };
  deck.slides[0].extraShapes = runLink("rIdH", "to three") + tagged("rIdU4") + tagged("rIdU2") + tagged("rIdUN");
  deck.extraEntries["ppt/notesSlides/notesSlide4.xml"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<p:notes "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree><p:nvGrpSpPr>"
      "<p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>"
      "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Notes\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"body\" idx=\"1\"/>"
      "</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:p><a:r><a:t>Delta-Notes</a:t></a:r></a:p></p:txBody>"
      "</p:sp></p:spTree></p:cSld></p:notes>";
  // The presentation and the package name slide 4 too.
  deck.presentationRelsExtra = "<Relationship Id=\"rIdU\" Type=\"" + unknown + "\" Target=\"slides/slide4.xml\"/>";
  deck.extraEntries["_rels/.rels"] =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" +
      kRelNs + "officeDocument\" Target=\"ppt/presentation.xml\"/><Relationship Id=\"rId3\" Type=\"" + kRelNs +
      "extended-properties\" Target=\"docProps/app.xml\"/><Relationship Id=\"rId4\" Type=\"" + unknown +
      "\" Target=\"ppt/slides/slide4.xml\"/></Relationships>";
  TempDir dir;
  const std::string source = dir.file("Deck.pptx");
  writeDeck(deck, source);

  for (int interval : {1, 2}) {
    SCOPED_TRACE("every " + std::to_string(interval));
    TempDir out;
    cutWithoutMessages(source, interval, out.path());
    for (int piece = 1; piece <= 4 / interval; ++piece) {
      SCOPED_TRACE(piece);
      EXPECT_EQ(checkPackage(out.file(pieceName("Deck", piece))), std::vector<std::string>{});
      const std::string all = allBytesOf(out.file(pieceName("Deck", piece)));
      for (int s = 1; s <= 4; ++s) {
        const bool held = (s - 1) / interval + 1 == piece;
        if (held && s > 1) {
          for (const auto& p : compareSlide(source, s, out.file(pieceName("Deck", piece)), (s - 1) % interval + 1)) {
            ADD_FAILURE() << p;
          }
        }
        EXPECT_EQ(all.find(titles[static_cast<size_t>(s - 1)]) != std::string::npos, held) << titles[s - 1];
        if (s == 3) {
          EXPECT_EQ(all.find(charliePicture) != std::string::npos, held);
        }
        if (s == 4) {
          EXPECT_EQ(all.find("Delta-Notes") != std::string::npos, held);
        }
      }
    }
    auto first = opc::Package::open(out.file(pieceName("Deck", 1)));
    const auto links = linksOf(*first, "/ppt/slides/slide1.xml");
    // The hyperlink opens the piece that holds slide 3, at that slide.
    const Link& toThree = links.at("to three");
    EXPECT_EQ(toThree.action, "ppaction://hlinkpres?slideindex=1");
    EXPECT_EQ(toThree.relType, "hyperlink");
    EXPECT_TRUE(toThree.external);
    EXPECT_EQ(toThree.target, pieceName("Deck", (3 - 1) / interval + 1));
    // References to slides the piece lacks go with what uses them; one to
    // its own slide stays.
    const std::string slide = first->readXml("/ppt/slides/slide1.xml");
    for (const char* id : {"rIdU4", "rIdUN"}) {
      EXPECT_EQ(first->relationship("/ppt/slides/slide1.xml", id), nullptr) << id;
      EXPECT_EQ(slide.find(id), std::string::npos) << id;
    }
    const opc::Relationship* two = first->relationship("/ppt/slides/slide1.xml", "rIdU2");
    EXPECT_EQ(two != nullptr, interval == 2);
    EXPECT_EQ(slide.find("rIdU2") != std::string::npos, interval == 2);
    if (two) {
      EXPECT_EQ(two->resolved, "/ppt/slides/slide2.xml");
    }
  }
}

// PowerPoint's zooms name their slide or section by id, wrapped in
// alternate content whose fallback is a picture linked to the slide.
std::string zoom(const std::string& uri, const std::string& prefix, const std::string& objects,
                 const std::string& fallback) {
  return "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
         "xmlns:a16=\"http://schemas.microsoft.com/office/drawing/2014/main\"><mc:Choice xmlns:" +
         prefix + "=\"" + uri + "\" Requires=\"" + prefix +
         "\"><p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"50\" name=\"Zoom\"/><p:cNvGraphicFramePr/><p:nvPr/>"
         "</p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"100\" cy=\"100\"/></p:xfrm><a:graphic>"
         "<a:graphicData uri=\"" +
         uri + "\">" + objects + "</a:graphicData></a:graphic></p:graphicFrame></mc:Choice><mc:Fallback>" + fallback +
         "</mc:Fallback></mc:AlternateContent>";
}

// A picture standing in for a zoom: named, linked, and carrying an id in a
// namespace that only its alternate content declares.
std::string zoomPicture(const std::string& name, const std::string& relId) {
  return "<p:pic><p:nvPicPr><p:cNvPr id=\"60\" name=\"" + name + "\"><a:hlinkClick r:id=\"" + relId +
         "\" action=\"ppaction://hlinksldjump\"/><a:extLst><a:ext uri=\"{FF2B5EF4-FFF2-40B4-BE49-F238E27FC236}\">"
         "<a16:creationId id=\"{1}\"/></a:ext></a:extLst></p:cNvPr><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
         "<a:blip r:embed=\"rIdImg\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr/></p:pic>";
}

TEST(SlideLinks, zoomsToSlidesAndSectionsOfAnotherPieceBecomeTheirLinkedPictures) {
  const std::string slideZoom = "http://schemas.microsoft.com/office/powerpoint/2016/slidezoom";
  const std::string sectionZoom = "http://schemas.microsoft.com/office/powerpoint/2016/sectionzoom";
  const std::string summaryZoom = "http://schemas.microsoft.com/office/powerpoint/2016/summaryzoom";
  TestDeck deck = plainDeck(6);
  deck.presentationExtra = sectionListXml({{"Start", {256, 257, 258}}, {"End", {259, 260, 261}}});
  deck.slides[0].extraShapes =
      zoom(slideZoom, "pslz", "<pslz:sldZm><pslz:sldZmObj sldId=\"257\"/></pslz:sldZm>",
           zoomPicture("Zoom two", "rIdZ2")) +
      zoom(slideZoom, "pslz", "<pslz:sldZm><pslz:sldZmObj sldId=\"260\"/></pslz:sldZm>",
           zoomPicture("Zoom five", "rIdZ5")) +
      zoom(sectionZoom, "psez", "<psez:sectionZm><psez:sectionZmObj sectionId=\"{2}\"/></psez:sectionZm>",
           zoomPicture("Section End", "rIdZ4")) +
      zoom(summaryZoom, "psuz",
           "<psuz:summaryZm><psuz:summaryZmObj sectionId=\"{1}\"/><psuz:summaryZmObj sectionId=\"{2}\"/>"
           "</psuz:summaryZm>",
           "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"70\" name=\"Summary\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
           "<p:grpSpPr/>" +
               zoomPicture("Summary Start", "rIdZ1") + zoomPicture("Summary End", "rIdZ4") + "</p:grpSp>");
  deck.slides[0].extraRels = slideRel("rIdZ1", 1) + slideRel("rIdZ2", 2) + slideRel("rIdZ4", 4) + slideRel("rIdZ5", 5) +
                             "<Relationship Id=\"rIdImg\" Type=\"" + kRelNs +
                             "image\" Target=\"../media/image1.png\"/>";
  deck.extraEntries["ppt/media/image1.png"] = smallPng();
  TempDir dir;
  const std::string source = dir.file("Deck.pptx");
  writeDeck(deck, source);

  // All in one piece: every zoom stays as it was.
  {
    TempDir whole;
    cutWithoutMessages(source, 6, whole.path());
    EXPECT_EQ(compareSlide(source, 1, whole.file("Deck-0001.pptx"), 1), std::vector<std::string>{});
  }

  cutWithoutMessages(source, 3, dir.path());
  auto piece = opc::Package::open(dir.file("Deck-0001.pptx"));
  const std::string xml = piece->readXml("/ppt/slides/slide1.xml");
  // The zoom to a slide of this piece stays, and so does its fallback.
  EXPECT_NE(xml.find("<pslz:sldZmObj sldId=\"257\"/>"), std::string::npos) << xml;
  // The others give way to their pictures, which now open the second piece.
  EXPECT_EQ(xml.find("sldId=\"260\""), std::string::npos) << xml;
  EXPECT_EQ(xml.find("sectionZmObj"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("summaryZmObj"), std::string::npos) << xml;
  const auto links = linksOf(*piece, "/ppt/slides/slide1.xml");
  expectLinkTo(links.at("Zoom five"), 5, 1, 3, "Deck");
  expectLinkTo(links.at("Section End"), 4, 1, 3, "Deck");
  expectLinkTo(links.at("Summary Start"), 1, 1, 3, "Deck");
  expectLinkTo(links.at("Summary End"), 4, 1, 3, "Deck");
  // Pictures taken out of their alternate content keep the namespaces they
  // used there.
  pugi::xml_document doc;
  xml::parse(doc, xml, "slide1.xml");
  int pictures = 0;
  xml::walk(doc.document_element(), [&](pugi::xml_node n) {
    if (xml::localName(n) == "Fallback") return false;
    if (xml::localName(n) != "pic") return true;
    ++pictures;
    EXPECT_EQ(xml::lookupNamespace(n, "a16"), "http://schemas.microsoft.com/office/drawing/2014/main");
    return false;
  });
  EXPECT_EQ(pictures, 4) << "a slide zoom's, the section zoom's and the summary zoom's two";
  for (const char* name : {"Deck-0001.pptx", "Deck-0002.pptx"}) {
    for (const auto& p : checkPackage(dir.file(name))) ADD_FAILURE() << name << ": " << p;
  }
  for (int s = 2; s <= 6; ++s) {
    EXPECT_EQ(compareSlide(source, s, dir.file(pieceName("Deck", (s - 1) / 3 + 1)), (s - 1) % 3 + 1),
              std::vector<std::string>{});
  }
}

TEST(SlideLinks, linksToCustomShowsThePieceNoLongerHasGoAndTheirTextStays) {
  TestDeck deck = plainDeck(4);
  deck.presentationExtra =
      "<p:custShowLst><p:custShow name=\"Short\" id=\"0\"><p:sldLst><p:sld r:id=\"rIdS1\"/><p:sld "
      "r:id=\"rIdS3\"/></p:sldLst></p:custShow>"
      "<p:custShow name=\"Tail\" id=\"1\"><p:sldLst><p:sld r:id=\"rIdS4\"/></p:sldLst></p:custShow></p:custShowLst>";
  auto showLink = [](const std::string& action, const std::string& text) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"12\" name=\"" + text +
           "\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:p><a:r><a:rPr lang=\"en-US\">"
           "<a:hlinkClick r:id=\"\" action=\"" +
           action + "\"/></a:rPr><a:t>" + text + "</a:t></a:r></a:p></p:txBody></p:sp>";
  };
  for (size_t s : {0u, 2u}) {
    deck.slides[s].extraShapes = showLink("ppaction://customshow?id=0&amp;return=true", "short show") +
                                 showLink("ppaction://customshow?id=1", "tail show");
  }
  TempDir dir;
  const std::string source = dir.file("Shows.pptx");
  writeDeck(deck, source);
  cutWithoutMessages(source, 2, dir.path());
  // The first piece keeps "Short" only, the second both.
  auto first = opc::Package::open(dir.file("Shows-0001.pptx"));
  const auto kept = linksOf(*first, "/ppt/slides/slide1.xml");
  EXPECT_EQ(kept.count("tail show"), 0u);
  ASSERT_EQ(kept.count("short show"), 1u);
  EXPECT_EQ(kept.at("short show").action, "ppaction://customshow?id=0&return=true");
  EXPECT_NE(first->readXml("/ppt/slides/slide1.xml").find(">tail show<"), std::string::npos);
  auto second = opc::Package::open(dir.file("Shows-0002.pptx"));
  EXPECT_EQ(linksOf(*second, "/ppt/slides/slide1.xml").size(), 2u);
  for (const char* piece : {"Shows-0001.pptx", "Shows-0002.pptx"}) {
    for (const auto& p : checkPackage(dir.file(piece))) ADD_FAILURE() << piece << ": " << p;
  }
}

// A slide carried unchanged is not walked when its piece is put together:
// what its links use is gathered when it is checked, and must answer every
// rewrite as the walk of its document would, whatever its prefixes.
TEST(SlideLinks, whatAPartsLinksUseAnswersEveryRewriteAsItsWalkDoes) {
  const std::string r(kR);
  const std::string part =
      "<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" xmlns:a=\"urn:a\" "
      "xmlns:r=\"" +
      r +
      "\"><p:cSld r:id=\"rId1\" a:id=\"rIdA\" r:empty=\"\">"
      "<a:hlinkClick r:id=\"rId2\" action=\"ppaction://customshow?id=4&amp;return=true\"/>"
      "<a:hlinkHover r:id=\"rId1\" action=\"ppaction://customshow?id=7\"/>"
      "<a:x xmlns:q=\"" +
      r +
      "\" q:embed=\"rId3\" xmlns:r=\"urn:other\" r:id=\"rIdOther\">"
      "<a:y xmlns:q=\"urn:q\" q:link=\"rIdQ\"/><a:z q:pict=\"rId&#52;\"/></a:x>"
      "<a:d xmlns=\"" +
      r + "\" id=\"rIdDefault\" :id=\"rIdColon\" xmlns:r2=\"" + r +
      "\" r2:id=\"rId5\"/>"
      "<a:u undeclared:id=\"rIdU\"/></p:cSld></p:sld>";
  pugi::xml_document doc;
  std::string text = part;
  xml::parseInPlace(doc, text, "/ppt/slides/slide1.xml");
  const engine::LinkUses uses = engine::linkUsesOf(doc.document_element());
  EXPECT_TRUE(uses.known);
  EXPECT_EQ(uses.references, (std::vector<std::string>{"rId1", "rId2", "rId3", "rId4", "rId5"}));
  EXPECT_EQ(uses.customShows, (std::vector<std::string>{"4", "7"}));

  const std::vector<std::string> ids{"rId1",     "rId2", "rId3",       "rId4",     "rId5", "rIdA",
                                     "rIdOther", "rIdQ", "rIdDefault", "rIdColon", "rIdU", "rIdNone"};
  const std::set<std::string> noShow, four{"4"}, both{"4", "7"};
  for (const std::string& id : ids) {
    const std::map<std::string, std::int32_t> cross{{id, 2}};
    for (const std::set<std::string>* shows :
         {static_cast<const std::set<std::string>*>(nullptr), &noShow, &four, &both}) {
      const engine::LinkRewrite dangling{[&](const std::string& v) { return v == id; }, nullptr, shows, {}};
      const engine::LinkRewrite crossing{nullptr, &cross, shows, {}};
      for (const engine::LinkRewrite* rewrite : {&dangling, &crossing}) {
        EXPECT_EQ(engine::linksNeedRewrite(uses, *rewrite), engine::linksNeedRewrite(doc.document_element(), *rewrite))
            << id << (rewrite == &dangling ? " dangling" : " crossing") << ", shows " << (shows ? shows->size() : 9);
      }
    }
  }
  EXPECT_FALSE(engine::linksNeedRewrite(
      uses, engine::LinkRewrite{[](const std::string&) { return false; }, nullptr, &both, {}}));
}

// Nesting deeper than any walk goes is reported where links are rewritten,
// as it was before slides were checked once: gathering says only that it
// does not know.
TEST(SlideLinks, aPartNestedTooDeeplyLeavesItsLinksUnknown) {
  std::string part = "<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\">";
  for (int i = 0; i < 5000; ++i) part += "<p:x>";
  for (int i = 0; i < 5000; ++i) part += "</p:x>";
  part += "</p:sld>";
  pugi::xml_document doc;
  xml::parseInPlace(doc, part, "/ppt/slides/slide1.xml");
  EXPECT_FALSE(engine::linkUsesOf(doc.document_element()).known);
}

TEST(SlideLinks, theShowThatALinkStartsIsReadFromItsAction) {
  using engine::customShowOf;
  EXPECT_EQ(customShowOf("ppaction://customshow?id=3"), "3");
  EXPECT_EQ(customShowOf("ppaction://customshow?id=12&return=true"), "12");
  EXPECT_EQ(customShowOf("ppaction://customshow?return=true&id=4"), "4");
  EXPECT_EQ(customShowOf("ppaction://hlinksldjump"), "");
  EXPECT_EQ(customShowOf("ppaction://customshow?return=true"), "");
}

TEST(SlideLinks, aSiblingsFileNameIsARelativeUriReference) {
  using engine::siblingFileTarget;
  EXPECT_EQ(siblingFileTarget("Deck-0002.pptx"), "Deck-0002.pptx");
  EXPECT_EQ(siblingFileTarget("Q3 Review-0002.pptx"), "Q3%20Review-0002.pptx");
  // A colon would make the name read as a scheme; "#" and "%" start a
  // fragment and an escape.
  EXPECT_EQ(siblingFileTarget("a:b-0001.pptx"), "a%3Ab-0001.pptx");
  EXPECT_EQ(siblingFileTarget("x#y%z-0001.pptx"), "x%23y%25z-0001.pptx");
  EXPECT_EQ(siblingFileTarget("\xC3\xA9t\xC3\xA9-0001.pptx"), "%C3%A9t%C3%A9-0001.pptx");
}

}  // namespace
