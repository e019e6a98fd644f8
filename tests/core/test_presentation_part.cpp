// The presentation part's rewrite for a piece, on its own: slide ids, the
// slide list, custom shows and sections filtered to the piece's slides, and
// references renumbered or dropped.

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "presentation_part.h"

using namespace orvanta::engine;

namespace {

// Tests that editPresentationXml rewrites a parsed presentation root for one piece: the slide list
// and first slide number, custom shows and sections cut down to the piece's slides, and
// relationship ids renumbered or dropped along with the element that holds them. Each fixture test
// parses the same four-slide source into a fresh pugixml document and applies an edit from
// lastTwoSlides, with at most a few fields changed. The results are read back through the
// attributes helper. pieceSlideIds and showPropertiesForPiece are tested on their own, without the
// fixture.
const char* kNamespaces =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

// A source of four slides (ids 256 to 259, relationships rId3 to rId6) with
// two custom shows, three sections and an embedded font whose relationship
// the piece does not keep.
std::string sourcePresentation() {
  // The p14 prefix is declared on the section list itself, so that list and its children carry the
  // prefixed names the section test looks up.
  return std::string("<p:presentation") + kNamespaces +
         "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst>"
         "<p:notesMasterIdLst><p:notesMasterId r:id=\"rId2\"/></p:notesMasterIdLst>"
         "<p:sldIdLst><p:sldId id=\"256\" r:id=\"rId3\"/><p:sldId id=\"257\" r:id=\"rId4\"/>"
         "<p:sldId id=\"258\" r:id=\"rId5\"/><p:sldId id=\"259\" r:id=\"rId6\"/></p:sldIdLst>"
         "<p:sldSz cx=\"9144000\" cy=\"6858000\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/>"
         "<p:embeddedFontLst><p:embeddedFont><p:font typeface=\"Own\"/><p:regular r:id=\"rId9\"/></p:embeddedFont>"
         "</p:embeddedFontLst>"
         "<p:custShowLst><p:custShow name=\"Odd\" id=\"0\"><p:sldLst><p:sld r:id=\"rId3\"/><p:sld r:id=\"rId5\"/>"
         "</p:sldLst></p:custShow><p:custShow name=\"Front\" id=\"1\"><p:sldLst><p:sld r:id=\"rId3\"/>"
         "<p:sld r:id=\"rId4\"/></p:sldLst></p:custShow></p:custShowLst>"
         "<p:extLst><p:ext uri=\"{521415D9-36F7-43E2-AB2F-B90AF26B5E84}\"><p14:sectionLst "
         "xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\">"
         "<p14:section name=\"Intro\" id=\"{1}\"><p14:sldIdLst><p14:sldId id=\"256\"/><p14:sldId id=\"257\"/>"
         "</p14:sldIdLst></p14:section><p14:section name=\"Empty\" id=\"{2}\"><p14:sldIdLst/></p14:section>"
         "<p14:section name=\"Rest\" id=\"{3}\"><p14:sldIdLst><p14:sldId id=\"258\"/><p14:sldId id=\"259\"/>"
         "</p14:sldIdLst></p14:section></p14:sectionLst></p:ext>"
         "<p:ext uri=\"{other}\"><p:keep/></p:ext></p:extLst></p:presentation>";
}

// The piece of the source's last two slides, which keep their ids; the
// master and the notes master keep their relationships.
PresentationEdit lastTwoSlides() {
  PresentationEdit edit;
  edit.slideList = {{258, "rId3"}, {259, "rId4"}};
  // The font's rId9 has no entry here, so its reference has no new id and is removed, as
  // referencesAreRenumberedOrGoWithTheirElement checks.
  edit.newRelId = {{"rId1", "rId1"}, {"rId2", "rId2"}, {"rId5", "rId3"}, {"rId6", "rId4"}};
  edit.pieceSlideRelIds = {"rId5", "rId6"};
  edit.newSlideId = {{258, 258}, {259, 259}};
  // Two slides come before the piece, so the rewritten root gets firstSlideNum 3.
  edit.slidesBefore = 2;
  return edit;
}

// Returns, in document order, the given attribute of each direct child with that name. A missing
// attribute gives an empty string, and a null parent gives an empty vector, because pugixml's null
// nodes return null children.
std::vector<std::string> attributes(const pugi::xml_node parent, const char* child, const char* attribute) {
  std::vector<std::string> out;
  for (pugi::xml_node c = parent.child(child); c; c = c.next_sibling(child))
    out.push_back(c.attribute(attribute).value());
  return out;
}

class PresentationEditing : public ::testing::Test {
 protected:
  // Each test parses a fresh source here, so edits made by one test never reach another.
  void SetUp() override { ASSERT_TRUE(doc.load_string(sourcePresentation().c_str())); }
  pugi::xml_node root() { return doc.document_element(); }
  pugi::xml_document doc;
};

TEST_F(PresentationEditing, theSlideListNamesThePiecesSlidesAndNumberingGoesOn) {
  editPresentationXml(root(), lastTwoSlides());
  pugi::xml_node list = root().child("p:sldIdLst");
  EXPECT_EQ(attributes(list, "p:sldId", "id"), (std::vector<std::string>{"258", "259"}));
  EXPECT_EQ(attributes(list, "p:sldId", "r:id"), (std::vector<std::string>{"rId3", "rId4"}));
  EXPECT_STREQ(root().attribute("firstSlideNum").value(), "3");

  // A piece that starts the deck (or is not one run of slides) counts as
  // its source did.
  pugi::xml_document again;
  ASSERT_TRUE(again.load_string(sourcePresentation().c_str()));
  PresentationEdit edit = lastTwoSlides();
  edit.slidesBefore = 0;
  editPresentationXml(again.document_element(), edit);
  EXPECT_FALSE(again.document_element().attribute("firstSlideNum"));
}

TEST_F(PresentationEditing, customShowsKeepOnlyThePiecesSlidesAndVanishWhenEmpty) {
  const std::set<std::string> kept = editPresentationXml(root(), lastTwoSlides());
  // "Odd" lists rId3 and rId5, and rId5 is a piece slide. "Front" lists only rId3 and rId4, which
  // are not piece slides, so it goes. The returned set holds the ids of the shows that are kept.
  EXPECT_EQ(kept, std::set<std::string>{"0"});
  pugi::xml_node shows = root().child("p:custShowLst");
  EXPECT_EQ(attributes(shows, "p:custShow", "name"), std::vector<std::string>{"Odd"});
  // The kept show's slide is written under its new relationship id: rId5 becomes rId3.
  EXPECT_EQ(attributes(shows.child("p:custShow").child("p:sldLst"), "p:sld", "r:id"), std::vector<std::string>{"rId3"});

  pugi::xml_document firstOnly;
  ASSERT_TRUE(firstOnly.load_string(sourcePresentation().c_str()));
  PresentationEdit edit = lastTwoSlides();
  // The piece is slide 259 (rId6) alone, and no show lists rId6. Both shows go, the set comes back
  // empty, and the show list is removed.
  edit.slideList = {{259, "rId3"}};
  edit.newRelId.erase("rId5");
  edit.pieceSlideRelIds = {"rId6"};
  EXPECT_TRUE(editPresentationXml(firstOnly.document_element(), edit).empty());
  EXPECT_FALSE(firstOnly.document_element().child("p:custShowLst")) << "an empty list of shows goes too";
}

TEST_F(PresentationEditing, sectionsKeepOnlyThePiecesSlidesUnderTheirNewIds) {
  PresentationEdit edit = lastTwoSlides();
  // Ids 258 and 259 become 300 and 301. "Rest" keeps both under the new ids. "Intro" (256, 257)
  // has no mapped slide and goes, and "Empty" goes because it has nothing to keep.
  edit.newSlideId = {{258, 300}, {259, 301}};
  edit.slideList = {{300, "rId3"}, {301, "rId4"}};
  editPresentationXml(root(), edit);
  pugi::xml_node sections = root().child("p:extLst").child("p:ext").child("p14:sectionLst");
  ASSERT_TRUE(sections);
  EXPECT_EQ(attributes(sections, "p14:section", "name"), std::vector<std::string>{"Rest"});
  EXPECT_EQ(attributes(sections.child("p14:section").child("p14:sldIdLst"), "p14:sldId", "id"),
            (std::vector<std::string>{"300", "301"}));
  EXPECT_TRUE(root().child("p:extLst").find_child_by_attribute("p:ext", "uri", "{other}")) << "other extensions stay";

  // Without any section left the extension goes, and with it an extension
  // list that holds nothing else.
  pugi::xml_document none;
  ASSERT_TRUE(none.load_string(sourcePresentation().c_str()));
  // This removes the other extension so that the section extension is the only child of the
  // extension list.
  none.document_element()
      .child("p:extLst")
      .remove_child(none.document_element().child("p:extLst").find_child_by_attribute("p:ext", "uri", "{other}"));
  // Only 999 is mapped and no section holds it, so every section goes, then the extension, then
  // the empty list.
  edit.newSlideId = {{999, 300}};
  editPresentationXml(none.document_element(), edit);
  EXPECT_FALSE(none.document_element().child("p:extLst"));
}

TEST_F(PresentationEditing, referencesAreRenumberedOrGoWithTheirElement) {
  PresentationEdit edit = lastTwoSlides();
  // The old values are read once: the master's rId1 becomes rId2 and stays rId2, and it does not
  // map back to rId1.
  edit.newRelId["rId1"] = "rId2";  // a swap must not renumber twice
  edit.newRelId["rId2"] = "rId1";
  editPresentationXml(root(), edit);
  EXPECT_STREQ(root().child("p:sldMasterIdLst").child("p:sldMasterId").attribute("r:id").value(), "rId2");
  EXPECT_STREQ(root().child("p:notesMasterIdLst").child("p:notesMasterId").attribute("r:id").value(), "rId1");
  pugi::xml_node font = root().child("p:embeddedFontLst").child("p:embeddedFont");
  ASSERT_TRUE(font) << "the element holding a dropped reference goes, not its parent";
  EXPECT_FALSE(font.child("p:regular"));
  EXPECT_TRUE(font.child("p:font"));
}

TEST(PresentationEditingPrefixes, theSourcesOwnPrefixesAreKept) {
  pugi::xml_document doc;
  // The source uses the pp and rel prefixes, not p and r, and the rewritten entry must still be
  // found and written under rel:id.
  ASSERT_TRUE(
      doc.load_string("<pp:presentation xmlns:pp=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
                      "xmlns:rel=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                      "<pp:sldIdLst><pp:sldId id=\"256\" rel:id=\"rId7\"/></pp:sldIdLst></pp:presentation>"));
  PresentationEdit edit;
  edit.slideList = {{256, "rId1"}};
  edit.newRelId = {{"rId7", "rId1"}};
  editPresentationXml(doc.document_element(), edit);
  pugi::xml_node entry = doc.document_element().child("pp:sldIdLst").child("pp:sldId");
  ASSERT_TRUE(entry);
  EXPECT_STREQ(entry.attribute("rel:id").value(), "rId1");
}

TEST(PieceSlideIds, validUniqueIdsStayAndTheOthersGetFreeOnesFromTheBottom) {
  // Output keeps input order. 2147483647, 2147483646, 256 and the first 300 stay. 12, the second
  // 300 and 2147483648 are replaced by free ids counted up from 257: 257, 258 and 259 in turn.
  EXPECT_EQ(pieceSlideIds({2147483647u, 2147483646u, 12, 300, 300, 256, 2147483648u}),
            (std::vector<std::uint32_t>{2147483647u, 2147483646u, 257, 300, 258, 256, 259}));
  EXPECT_EQ(pieceSlideIds({}), std::vector<std::uint32_t>{});
}

TEST(ShowProperties, showsAndRangesThatNoLongerExistGo) {
  const std::string props = std::string("<p:presentationPr") + kNamespaces +
                            "><p:showPr showNarration=\"1\"><p:custShow id=\"0\"/><p:custShow id=\"1\"/>"
                            "<p:sldRg st=\"1\" end=\"5\"/></p:showPr></p:presentationPr>";
  // The piece keeps show "0" and has two slides. Show 1 goes, the range 1 to 5 goes because it
  // ends past slide 2, and showNarration stays. The rewritten XML is returned.
  std::optional<std::string> twoSlides = showPropertiesForPiece(props, "/ppt/presProps.xml", {"0"}, 2);
  ASSERT_TRUE(twoSlides);
  EXPECT_NE(twoSlides->find("<p:custShow id=\"0\"/>"), std::string::npos) << *twoSlides;
  EXPECT_EQ(twoSlides->find("id=\"1\""), std::string::npos) << *twoSlides;
  EXPECT_EQ(twoSlides->find("sldRg"), std::string::npos) << *twoSlides;
  EXPECT_NE(twoSlides->find("showNarration=\"1\""), std::string::npos);

  // Nothing to take away: the source's bytes stay as they are.
  EXPECT_FALSE(showPropertiesForPiece(props, "/ppt/presProps.xml", {"0", "1"}, 5));
  // Properties without a showPr have nothing to filter, so nullopt is returned here too.
  EXPECT_FALSE(
      showPropertiesForPiece(std::string("<p:presentationPr") + kNamespaces + "/>", "/ppt/presProps.xml", {}, 1));
}

}  // namespace
