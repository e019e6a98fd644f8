// Packages that other readers open: what they tolerate is cut too, while
// damage that matters is still refused.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "cutter.h"
#include "deck_builder.h"
#include "error_trap.h"
#include "opc_package.h"
#include "package_checks.h"
#include "recording_host.h"

namespace fs = std::filesystem;
using namespace orvanta;
using namespace orvanta::testing;

namespace {

struct Cut {
  RecordingHost host;
  std::vector<std::string> pieces;  // full paths, sorted
};

void cutInto(Cut& c, const std::string& src, const std::string& outDir, int interval) {
  CutFileByInterval(src, interval, outDir + "/", c.host);
  for (const auto& e : fs::directory_iterator(outDir)) c.pieces.push_back(e.path().string());
  std::sort(c.pieces.begin(), c.pieces.end());
}

TEST(PackageReading, headersThatDisagreeOnHarmlessFieldsAreRead) {
  struct Case {
    const char* what;
    std::function<void(LocalHeader&)> change;
  };
  // Office and .NET packaging pad local headers with an extra field that
  // the central directory does not carry.
  const std::string padding("\x20\xA2\x06\x00\x28\xA0\x00\x00\x00\x00", 10);
  const std::vector<Case> cases = {
      {"time", [](LocalHeader& h) { h.time = static_cast<std::uint16_t>(h.time ^ 0x1234); }},
      {"date", [](LocalHeader& h) { h.date = static_cast<std::uint16_t>(h.date + 1); }},
      {"version needed", [](LocalHeader& h) { h.versionNeeded = 45; }},
      {"padding field", [&](LocalHeader& h) { h.extra += padding; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, out;
    writeDeck(plainDeck(3), dir.file("deck.pptx"));
    rewriteLocalHeaders(dir.file("deck.pptx"), c.change);
    Cut cut;
    cutInto(cut, dir.file("deck.pptx"), out.path(), 2);
    EXPECT_TRUE(cut.host.messages.empty()) << cut.host.allMessages();
    ASSERT_EQ(cut.pieces.size(), 2u);
    for (const auto& p : cut.pieces) EXPECT_EQ(checkPackage(p), std::vector<std::string>{}) << p;
    EXPECT_TRUE(compareSlide(dir.file("deck.pptx"), 3, cut.pieces[1], 1).empty());
  }
}

TEST(PackageReading, aChecksumMismatchInAPartThatIsReadIsRefused) {
  TempDir dir, out;
  writeDeck(plainDeck(2), dir.file("deck.pptx"));
  rewriteLocalHeaders(dir.file("deck.pptx"), [](LocalHeader& h) {
    if (h.name == "ppt/slides/slide2.xml") h.crc ^= 1;
  });
  Cut cut;
  cutInto(cut, dir.file("deck.pptx"), out.path(), 1);
  ASSERT_FALSE(cut.host.messages.empty());
  EXPECT_NE(
      cut.host.messages[0].find("The presentation is damaged: the part /ppt/slides/slide2.xml cannot be inflated"),
      std::string::npos)
      << cut.host.messages[0];
  // The first slide is sound and makes its piece; the damaged one makes none.
  ASSERT_EQ(cut.pieces.size(), 1u);
  EXPECT_TRUE(checkPackage(cut.pieces[0]).empty());
}

// Pictures and other parts pass into pieces as the source stores them,
// never inflated on the way; one whose stored checksum is wrong is checked
// once and then counts as damaged: the reference goes with a warning, the
// frame stays. A damaged part a piece cannot do without fails that piece;
// a layout that only the master lists is one a piece can do without.
TEST(PackageReading, aPartWhoseChecksumIsWrongIsLeftOutLikeAMissingOne) {
  TempDir dir, out;
  const std::string relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string picture =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"Picture\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
      "<p:blipFill><a:blip r:embed=\"rIdP\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr/></p:pic>";
  TestDeck deck = plainDeck(4);
  for (int s : {0, 2}) {
    deck.slides[static_cast<size_t>(s)].extraRels =
        "<Relationship Id=\"rIdP\" Type=\"" + relNs + "/image\" Target=\"../media/bad.png\"/>";
    deck.slides[static_cast<size_t>(s)].extraShapes = picture;
  }
  deck.slides[1].extraRels = "<Relationship Id=\"rIdP\" Type=\"" + relNs + "/image\" Target=\"../media/good.png\"/>";
  deck.slides[1].extraShapes = picture;
  deck.extraEntries["ppt/media/bad.png"] = smallPng(0x00FF00);
  deck.extraEntries["ppt/media/good.png"] = smallPng(0x0000FF);
  writeDeck(deck, dir.file("deck.pptx"));
  rewriteLocalHeaders(dir.file("deck.pptx"), [](LocalHeader& h) {
    if (h.name == "ppt/media/bad.png" || h.name == "ppt/slideLayouts/slideLayout2.xml") h.crc ^= 0x5A5A;
  });

  Cut cut;
  cutInto(cut, dir.file("deck.pptx"), out.path(), 1);
  // Slides 2 and 4 use layout 2, which every piece needs whole.
  ASSERT_EQ(cut.host.messages.size(), 2u) << cut.host.allMessages();
  for (const std::string& m : cut.host.messages) {
    EXPECT_NE(m.find("points to the damaged part /ppt/slideLayouts/slideLayout2.xml"), std::string::npos) << m;
  }
  // The pieces of slides 1 and 3 go without layout 2, which only their
  // master lists.
  EXPECT_EQ(cut.host.warnings,
            (std::vector<std::string>{"deck.pptx: slide 1: damaged part /ppt/media/bad.png",
                                      "deck.pptx: damaged part /ppt/slideLayouts/slideLayout2.xml (named by "
                                      "/ppt/slideMasters/slideMaster1.xml)",
                                      "deck.pptx: slide 3: damaged part /ppt/media/bad.png"}));
  ASSERT_EQ(cut.pieces.size(), 2u);
  for (const auto& p : cut.pieces) {
    SCOPED_TRACE(p);
    EXPECT_EQ(checkPackage(p), std::vector<std::string>{});
    auto piece = opc::Package::open(p);
    EXPECT_EQ(piece->find("/ppt/media/bad.png"), nullptr);
    for (const opc::PartInfo& part : piece->parts()) EXPECT_TRUE(piece->intact(part)) << part.name;
    const std::string slide = piece->readXml("/ppt/slides/slide1.xml");
    EXPECT_NE(slide.find("<p:pic>"), std::string::npos);
    EXPECT_EQ(slide.find("a:blip"), std::string::npos);
  }

  // Cut two slides a piece, the sound picture travels with slide 2 and is
  // checked as it goes.
  TempDir out2;
  Cut two;
  rewriteLocalHeaders(dir.file("deck.pptx"), [](LocalHeader& h) {
    if (h.name == "ppt/slideLayouts/slideLayout2.xml") h.crc ^= 0x5A5A;  // sound again
  });
  cutInto(two, dir.file("deck.pptx"), out2.path(), 2);
  EXPECT_TRUE(two.host.messages.empty()) << two.host.allMessages();
  ASSERT_EQ(two.pieces.size(), 2u);
  auto first = opc::Package::open(two.pieces[0]);
  ASSERT_NE(first->find("/ppt/media/good.png"), nullptr);
  EXPECT_EQ(first->read(*first->find("/ppt/media/good.png"), 1 << 20), smallPng(0x0000FF));
  EXPECT_EQ(first->find("/ppt/media/bad.png"), nullptr);
}

// LibreOffice 7.5 writes the package's custom XML relationship one level
// above the root; resolved as a URI it is /customXml/item1.xml. Targets
// that climb too far inside the package are read the same way.
TEST(PackageReading, targetsClimbingAboveTheRootResolveAsUrisDo) {
  TempDir dir, out;
  const std::string relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  TestDeck deck = plainDeck(2);
  deck.extraEntries["_rels/.rels"] =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" +
      relNs + "officeDocument\" Target=\"ppt/presentation.xml\"/><Relationship Id=\"rId2\" Type=\"" + relNs +
      "extended-properties\" Target=\"docProps/app.xml\"/><Relationship Id=\"rId3\" Type=\"" + relNs +
      "customXml\" Target=\"../customXml/item1.xml\"/></Relationships>";
  deck.extraEntries["customXml/item1.xml"] = "<b:Sources xmlns:b=\"urn:example:sources\"/>";
  deck.extraEntries["customXml/itemProps1.xml"] =
      "<ds:datastoreItem ds:itemID=\"{6E1A4C2B-0000-4000-8000-000000000001}\" "
      "xmlns:ds=\"http://schemas.openxmlformats.org/officeDocument/2006/customXml\"/>";
  deck.extraEntries["customXml/_rels/item1.xml.rels"] =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" +
      relNs + "customXmlProps\" Target=\"itemProps1.xml\"/></Relationships>";
  deck.extraContentTypes =
      "<Override PartName=\"/customXml/itemProps1.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.customXmlProperties+xml\"/>";
  deck.removeEntries.push_back("docProps/core.xml");
  deck.extraEntries["ppt/media/image1.png"] = smallPng();
  deck.slides[0].extraRels =
      "<Relationship Id=\"rIdP\" Type=\"" + relNs + "image\" Target=\"../../../ppt/media/image1.png\"/>";
  deck.slides[0].extraShapes =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"Picture\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
      "<p:blipFill><a:blip r:embed=\"rIdP\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>"
      "<p:spPr/></p:pic>";
  writeDeck(deck, dir.file("deck.pptx"));

  Cut cut;
  cutInto(cut, dir.file("deck.pptx"), out.path(), 1);
  EXPECT_TRUE(cut.host.messages.empty()) << cut.host.allMessages();
  ASSERT_EQ(cut.pieces.size(), 2u);
  for (const auto& p : cut.pieces) {
    SCOPED_TRACE(p);
    EXPECT_EQ(checkPackage(p), std::vector<std::string>{});
    auto piece = opc::Package::open(p);
    bool custom = false;
    for (const auto& r : piece->relationships("")) {
      if (r.type == relNs + "customXml") {
        custom = true;
        EXPECT_EQ(r.target, "customXml/item1.xml");
      }
    }
    EXPECT_TRUE(custom);
    EXPECT_NE(piece->find("/customXml/itemProps1.xml"), nullptr);
  }
  // The slide keeps its name, and would keep its relationships part as it
  // was but for the climbing target.
  auto first = opc::Package::open(cut.pieces[0]);
  const opc::Relationship* picture = first->relationship("/ppt/slides/slide1.xml", "rIdP");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->target, "../media/image1.png");
  EXPECT_TRUE(compareSlide(dir.file("deck.pptx"), 1, cut.pieces[0], 1).empty());
}

// A picture whose part is missing (an old PowerPoint's Target="NULL", a
// media file its writer left out) costs the picture, not the piece: the
// frame stays, the reference goes, and one warning names deck, slide and
// part. A part every piece shares is reported once.
TEST(PackageReading, aMissingPictureIsLeftOutWithAWarning) {
  TempDir dir, out;
  const std::string relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  auto picture = [](const std::string& relId) {
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"Picture\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
           "<p:blipFill><a:blip r:embed=\"" +
           relId + "\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr/></p:pic>";
  };
  TestDeck deck = plainDeck(3);
  deck.slides[0].extraRels = "<Relationship Id=\"rIdN\" Type=\"" + relNs + "/image\" Target=\"NULL\"/>";
  deck.slides[0].extraShapes = picture("rIdN");
  deck.slides[2].extraRels = "<Relationship Id=\"rIdM\" Type=\"" + relNs + "/image\" Target=\"../media/image9.png\"/>";
  deck.slides[2].extraShapes = picture("rIdM");
  // The layout of slides 1 and 3 names a picture that is not there either.
  deck.extraEntries["ppt/slideLayouts/_rels/slideLayout1.xml.rels"] =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" +
      relNs + "/slideMaster\" Target=\"../slideMasters/slideMaster1.xml\"/><Relationship Id=\"rId2\" Type=\"" + relNs +
      "/image\" Target=\"../media/gone.png\"/></Relationships>";
  writeDeck(deck, dir.file("deck.pptx"));

  Cut cut;
  cutInto(cut, dir.file("deck.pptx"), out.path(), 1);
  EXPECT_TRUE(cut.host.messages.empty()) << cut.host.allMessages();
  ASSERT_EQ(cut.pieces.size(), 3u);
  for (const auto& p : cut.pieces) EXPECT_EQ(checkPackage(p), std::vector<std::string>{}) << p;
  EXPECT_EQ(cut.host.warnings,
            (std::vector<std::string>{
                "deck.pptx: slide 1: missing part /ppt/slides/NULL",
                "deck.pptx: missing part /ppt/media/gone.png (named by /ppt/slideLayouts/slideLayout1.xml)",
                "deck.pptx: slide 3: missing part /ppt/media/image9.png"}));
  for (size_t i : {size_t{0}, size_t{2}}) {
    const std::string slide = opc::Package::open(cut.pieces[i])->readXml("/ppt/slides/slide1.xml");
    EXPECT_NE(slide.find("<p:pic>"), std::string::npos) << i;
    EXPECT_EQ(slide.find("a:blip"), std::string::npos) << i;
  }
}

// A picture whose target leaves the package, however written, costs the
// picture as a missing one does: never its slide, never the piece, and
// nothing outside the package is read. Cut one slide a piece and all in
// one piece, the same slides keep their frames and lose their references.
TEST(PackageReading, picturesWhoseTargetsLeaveThePackageCostOnlyThemselves) {
  TempDir dir;
  const std::string relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string secret = "never-read-" + std::to_string(::getpid());
  std::ofstream(dir.file("secret.png")) << secret;
  const std::string climbToSecret = "../../../../../../../../../.." + dir.file("secret.png");
  const std::vector<std::string> targets = {"../../../../../../etc/passwd",
                                            "%2e%2e/%2E%2E/%2e%2e/%2e%2e/etc/passwd",
                                            climbToSecret,
                                            "..%5c..%5c..%5cetc%5cpasswd",
                                            "/etc/hostname",
                                            "file:%2f%2f%2fetc%2fpasswd"};
  TestDeck deck = plainDeck(static_cast<int>(targets.size()) + 2);
  for (size_t i = 0; i < targets.size(); ++i) {
    TestSlide& s = deck.slides[i + 1];
    s.extraRels = "<Relationship Id=\"rIdE\" Type=\"" + relNs + "/image\" Target=\"" + targets[i] + "\"/>";
    s.extraShapes =
        "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"Picture\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
        "<p:blipFill><a:blip r:embed=\"rIdE\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr/></p:pic>";
  }
  // And as a slide's own background picture.
  TestSlide& last = deck.slides.back();
  last.background =
      "<p:bgPr><a:blipFill><a:blip r:embed=\"rIdB\"/><a:stretch><a:fillRect/></a:stretch></a:blipFill>"
      "<a:effectLst/></p:bgPr>";
  last.extraRels = "<Relationship Id=\"rIdB\" Type=\"" + relNs + "/image\" Target=\"../../../../../../etc/passwd\"/>";
  writeDeck(deck, dir.file("deck.pptx"));
  const std::vector<std::string> warnings = {
      "deck.pptx: slide 2: part outside the package ../../../../../../etc/passwd",
      "deck.pptx: slide 3: part outside the package %2e%2e/%2E%2E/%2e%2e/%2e%2e/etc/passwd",
      "deck.pptx: slide 4: part outside the package " + climbToSecret,
      "deck.pptx: slide 5: target with a backslash ..%5c..%5c..%5cetc%5cpasswd",
      "deck.pptx: slide 6: missing part /etc/hostname",
      "deck.pptx: slide 7: missing part /ppt/slides/file:/etc/passwd",
      "deck.pptx: slide 8: part outside the package ../../../../../../etc/passwd"};

  for (int interval : {1, 0}) {
    SCOPED_TRACE(interval);
    TempDir out;
    Cut cut;
    cutInto(cut, dir.file("deck.pptx"), out.path(), interval);
    EXPECT_TRUE(cut.host.messages.empty()) << cut.host.allMessages();
    EXPECT_EQ(cut.host.warnings, warnings);
    ASSERT_EQ(cut.pieces.size(), interval == 1 ? deck.slides.size() : 1u);
    for (const auto& p : cut.pieces) {
      EXPECT_EQ(checkPackage(p), std::vector<std::string>{}) << p;
      EXPECT_EQ(readFile(p).find(secret), std::string::npos) << p;
      const auto pkg = opc::Package::open(p);
      for (const auto& part : pkg->parts()) {
        EXPECT_EQ(part.name.find("etc"), std::string::npos) << p << " holds " << part.name;
      }
    }
    for (int slide = 2; slide <= static_cast<int>(deck.slides.size()); ++slide) {
      const std::string piece = cut.pieces[interval == 1 ? static_cast<size_t>(slide - 1) : 0];
      const int inPiece = interval == 1 ? 1 : slide;
      const std::string xml =
          opc::Package::open(piece)->readXml("/ppt/slides/slide" + std::to_string(inPiece) + ".xml");
      EXPECT_NE(xml.find(slide < 8 ? "<p:pic>" : "<p:bg>"), std::string::npos) << slide;
      EXPECT_EQ(xml.find("r:embed"), std::string::npos) << slide;
    }
  }
}

// Extended properties state the slide count and the slide titles; a piece
// counts its own, however the source relates them: by the usual type, by
// the package type R's officer writes, by the Strict type, or by a type
// only the part's content type explains. Reached by officer's type under a
// name with no content type of its own, the part is still known.
TEST(PackageReading, everyPieceCountsItsOwnSlidesWhateverRelatesItsProperties) {
  const std::string appXml =
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
      "<Slides>5</Slides><Notes>0</Notes><HiddenSlides>0</HiddenSlides><HeadingPairs/><TitlesOfParts>"
      "<vt:vector xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\" size=\"1\" "
      "baseType=\"lpstr\"><vt:lpstr>Source title</vt:lpstr></vt:vector></TitlesOfParts></Properties>";
  struct Case {
    std::string type, target;
  };
  const std::vector<Case> cases = {
      {std::string(opc::reltype::kExtendedProperties), "docProps/app.xml"},
      {std::string(opc::reltype::kPackageExtendedProperties), "docProps/app.xml"},
      {std::string(opc::reltype::kStrictExtendedProperties), "docProps/app.xml"},
      {"urn:example:own-properties", "docProps/app.xml"},
      {std::string(opc::reltype::kPackageExtendedProperties), "docProps/extended.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " " + c.target);
    TempDir dir, out;
    TestDeck deck = plainDeck(5);
    deck.extraEntries["_rels/.rels"] =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" +
        std::string(opc::reltype::kOfficeDocument) +
        "\" Target=\"ppt/presentation.xml\"/><Relationship Id=\"rId2\" Type=\"" + c.type + "\" Target=\"" + c.target +
        "\"/></Relationships>";
    deck.extraEntries[c.target] = appXml;
    if (c.target != "docProps/app.xml") deck.removeEntries.push_back("docProps/app.xml");
    writeDeck(deck, dir.file("deck.pptx"));
    Cut cut;
    cutInto(cut, dir.file("deck.pptx"), out.path(), 2);
    EXPECT_TRUE(cut.host.messages.empty()) << cut.host.allMessages();
    ASSERT_EQ(cut.pieces.size(), 3u);
    for (size_t i = 0; i < cut.pieces.size(); ++i) {
      auto pkg = opc::Package::open(cut.pieces[i]);
      const opc::Relationship* props = pkg->relationship("", "rId2");
      ASSERT_NE(props, nullptr);
      const std::string app = pkg->readXml(props->resolved);
      EXPECT_NE(app.find(i < 2 ? "<Slides>2</Slides>" : "<Slides>1</Slides>"), std::string::npos) << app;
      EXPECT_EQ(app.find("Source title"), std::string::npos) << app;
    }
  }
}

}  // namespace

// Parts too large to inflate at once are read through the zip library,
// which is opened again for them once the directory has been taken in: the
// bytes are the part's own, a damaged one is still found out, and a source
// written over in place by then is refused rather than read by the old
// entry numbers.
TEST(PackageReading, largePartsAreReadThroughTheZipLibraryOpenedAgain) {
  TempDir dir;
  std::string big;
  for (int i = 0; big.size() < (size_t{10} << 20); ++i) big += "line " + std::to_string(i) + " of a large part\n";
  TestDeck deck = plainDeck(2);
  deck.extraEntries["ppt/media/large.bin"] = big;
  deck.extraEntries["ppt/media/other.bin"] = big + "!";
  writeDeck(deck, dir.file("large.pptx"));
  {
    const auto pkg = opc::Package::open(dir.file("large.pptx"));
    const opc::PartInfo& large = pkg->require("/ppt/media/large.bin");
    EXPECT_EQ(pkg->read(large, size_t{64} << 20), big);
    EXPECT_TRUE(pkg->intact(pkg->require("/ppt/media/other.bin")));
  }
  {
    const auto pkg = opc::Package::open(dir.file("large.pptx"));
    // The same length in place, other bytes: another file under the old
    // directory's numbers.
    std::string bytes = readFile(dir.file("large.pptx"));
    std::reverse(bytes.begin(), bytes.end());
    std::fstream(dir.file("large.pptx"), std::ios::in | std::ios::out | std::ios::binary)
        .write(bytes.data(), bytes.size());
    try {
      pkg->read(pkg->require("/ppt/media/large.bin"), size_t{64} << 20);
      FAIL() << "a source written over was read";
    } catch (const Failure& e) {
      EXPECT_NE(std::string(e.what()).find("has changed on disk since it was opened"), std::string::npos) << e.what();
    }
  }
}
