// Every kind of slide background, carried into a piece by the cutter, and
// the fill operations behind it.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <filesystem>
#include <fstream>

#include "application.h"
#include "cut_plan.h"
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

// Picture backgrounds point at rIdBg through r:embed. This relationship maps that id to
// ../media/bg.png, which the tests add to the package themselves.
const char* kImageRel =
    "<Relationship Id=\"rIdBg\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
    "Target=\"../media/bg.png\"/>";

// A 100x50 picture: left half red, right half blue.
std::string halfAndHalfPng() {
  // The picture is built in memory and encoded to PNG through a QBuffer. The left half is red so
  // the export test can tell a cropped picture from the whole one.
  QImage img(100, 50, QImage::Format_RGB32);
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 100; ++x) img.setPixel(x, y, x < 50 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
  }
  QByteArray ba;
  QBuffer buf(&ba);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  // The explicit length keeps any zero bytes inside the PNG data.
  return std::string(ba.constData(), static_cast<size_t>(ba.size()));
}

// The name becomes the slide's title and bg is put into the slide as its background. picture marks
// the kinds that need kImageRel and the PNG.
struct Background {
  const char* name;
  std::string bg;
  bool picture = false;
};

// Other tests pick entries by position: index 0 is solidSeeThrough and index 5 is pictureCropped,
// so the order must be kept. Alpha 40000 means 40% opacity, which the engine reads as transparency
// 0.6. srcRect r="50000" crops the right 50% of the picture.
std::vector<Background> backgrounds() {
  return {
      {"solidSeeThrough",
       "<p:bgPr><a:solidFill><a:srgbClr val=\"336699\"><a:alpha "
       "val=\"40000\"/></a:srgbClr></a:solidFill><a:effectLst/></p:bgPr>"},
      {"solidScheme",
       "<p:bgPr><a:solidFill><a:schemeClr val=\"accent2\"><a:lumMod "
       "val=\"75000\"/></a:schemeClr></a:solidFill><a:effectLst/></p:bgPr>"},
      {"gradientTwoStopsOddAngle",
       "<p:bgPr><a:gradFill rotWithShape=\"1\"><a:gsLst><a:gs pos=\"10000\"><a:srgbClr val=\"FF0000\"/></a:gs>"
       "<a:gs pos=\"80000\"><a:srgbClr val=\"00FF00\"/></a:gs></a:gsLst><a:lin ang=\"1234567\" "
       "scaled=\"1\"/></a:gradFill><a:effectLst/></p:bgPr>"},
      {"gradientFourStops",
       "<p:bgPr><a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/></a:gs><a:gs pos=\"30000\"><a:srgbClr "
       "val=\"FFFF00\"/></a:gs>"
       "<a:gs pos=\"60000\"><a:srgbClr val=\"00FF00\"/></a:gs><a:gs pos=\"100000\"><a:srgbClr "
       "val=\"0000FF\"/></a:gs></a:gsLst>"
       "<a:path path=\"circle\"><a:fillToRect l=\"50000\" t=\"50000\" r=\"50000\" "
       "b=\"50000\"/></a:path></a:gradFill><a:effectLst/></p:bgPr>"},
      {"pattern",
       "<p:bgPr><a:pattFill prst=\"dkUpDiag\"><a:fgClr><a:srgbClr val=\"112233\"/></a:fgClr><a:bgClr><a:srgbClr "
       "val=\"DDEEFF\"/></a:bgClr></a:pattFill><a:effectLst/></p:bgPr>"},
      {"pictureCropped",
       "<p:bgPr><a:blipFill dpi=\"0\" rotWithShape=\"1\"><a:blip r:embed=\"rIdBg\"/><a:srcRect "
       "r=\"50000\"/><a:stretch><a:fillRect/></a:stretch></a:blipFill><a:effectLst/></p:bgPr>",
       true},
      {"texture",
       "<p:bgPr><a:blipFill dpi=\"0\" rotWithShape=\"1\"><a:blip r:embed=\"rIdBg\"/><a:srcRect/><a:tile tx=\"0\" "
       "ty=\"0\" sx=\"50000\" sy=\"50000\" flip=\"none\" algn=\"tl\"/></a:blipFill><a:effectLst/></p:bgPr>",
       true},
      {"themeStyle", "<p:bgRef idx=\"1002\"><a:schemeClr val=\"accent1\"/></p:bgRef>"},
      {"none", "<p:bgPr><a:noFill/><a:effectLst/></p:bgPr>"},
      // A gradient of one stop, or none, is what its writer made it: it
      // must not become a gradient into black.
      {"gradientOneStop",
       "<p:bgPr><a:gradFill rotWithShape=\"1\"><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"3366CC\"/></a:gs></a:gsLst>"
       "<a:lin ang=\"5400000\" scaled=\"0\"/></a:gradFill><a:effectLst/></p:bgPr>"},
      {"gradientNoStops",
       "<p:bgPr><a:gradFill rotWithShape=\"1\"><a:gsLst/><a:lin ang=\"0\" scaled=\"0\"/></a:gradFill>"
       "<a:effectLst/></p:bgPr>"},
  };
}

TEST(Backgrounds, everyKindIsCarriedIntoThePieceUnchanged) {
  TempDir dir;
  TestDeck deck;
  for (const auto& b : backgrounds()) {
    // Only picture slides get the image relationship; every other kind carries no relationship of
    // its own.
    TestSlide s{b.name, b.bg, {}, b.picture ? kImageRel : "", false, false, 0};
    // Shapes on the picture slides: they must be hidden only while the
    // background is drawn, and shown again afterwards.
    if (b.picture)
      s.extraShapes =
          "<p:sp><p:nvSpPr><p:cNvPr id=\"5\" name=\"Hidden\" "
          "hidden=\"1\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>";
    deck.slides.push_back(s);
  }
  // A last slide with no background of its own, following its master.
  deck.slides.push_back(TestSlide{"follows master", "", {}, {}, false, false, 0});
  deck.extraEntries["ppt/media/bg.png"] = halfAndHalfPng();
  const std::string src = dir.file("Backgrounds.pptx");
  writeDeck(deck, src);
  // The source's bytes are kept so the test can show the cut never writes to it.
  const std::string before = readFile(src);
  fs::create_directories(dir.file("out"));

  RecordingHost host;
  // An interval of 1 gives one piece per slide. host.saved lists them in slide order, and each
  // piece's only slide is compared with its source slide.
  CutFileByInterval(src, 1, dir.file("out") + "/", host);
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  ASSERT_EQ(host.saved.size(), deck.slides.size());
  for (size_t i = 0; i < deck.slides.size(); ++i) {
    SCOPED_TRACE(deck.slides[i].title);
    for (const auto& p : checkPackage(host.saved[i])) ADD_FAILURE() << p;
    for (const auto& p : compareSlide(src, static_cast<int>(i) + 1, host.saved[i], 1)) ADD_FAILURE() << p;
  }
  // The source file is never written, and the temporary background pictures
  // never land beside it or in the output folder.
  EXPECT_EQ(readFile(src), before);
  // The temporary folder holds only the source deck and "out", so its count is 2. "out" holds
  // exactly one file per slide.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
  EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(dir.file("out")), fs::directory_iterator())),
            deck.slides.size());
}

// A background picture linked to a file outside the package stays a link
// and the file is never read (it may name anything on the user's machine);
// one missing from the package is left out with a warning. Neither
// interrupts the cut.
TEST(Backgrounds, linkedAndMissingPicturesAreKeptAsTheyAreWithoutReadingThem) {
  TempDir dir, out;
  // This path is never created; the test ends by checking its folder still does not exist.
  const std::string linked = dir.file("elsewhere/never-read.png");
  auto blip = [](const std::string& attr) {
    return "<p:bgPr><a:blipFill dpi=\"0\" rotWithShape=\"1\"><a:blip " + attr +
           "/><a:srcRect/><a:stretch><a:fillRect/></a:stretch></a:blipFill><a:effectLst/></p:bgPr>";
  };
  TestDeck deck = plainDeck(2);
  // Slide 1's picture is an external link. Slide 2 embeds a part that the package lacks, since no
  // entry is added for absent.png.
  deck.slides[0].background = blip("r:link=\"rIdL\"");
  deck.slides[0].extraRels =
      "<Relationship Id=\"rIdL\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
      "Target=\"file://" +
      linked + "\" TargetMode=\"External\"/>";
  deck.slides[1].background = blip("r:embed=\"rIdBg\"");
  deck.slides[1].extraRels =
      "<Relationship Id=\"rIdBg\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
      "Target=\"../media/absent.png\"/>";
  const std::string src = dir.file("Linked.pptx");
  writeDeck(deck, src);

  RecordingHost host;
  CutFileByInterval(src, 1, out.path() + "/", host);
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  // The missing part is only a warning: both pieces are still saved and no message is raised.
  EXPECT_EQ(host.warnings, std::vector<std::string>{"Linked.pptx: slide 2: missing part /ppt/media/absent.png"});
  ASSERT_EQ(host.saved.size(), 2u);
  for (const auto& p : host.saved) EXPECT_EQ(checkPackage(p), std::vector<std::string>{}) << p;
  EXPECT_EQ(compareSlide(src, 1, host.saved[0], 1), std::vector<std::string>{});
  auto first = opc::Package::open(host.saved[0]);
  // The link reaches the piece with its external flag and its target unchanged.
  const opc::Relationship* link = first->relationship("/ppt/slides/slide1.xml", "rIdL");
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->external);
  EXPECT_EQ(link->target, "file://" + linked);
  const std::string second = opc::Package::open(host.saved[1])->readXml("/ppt/slides/slide1.xml");
  EXPECT_NE(second.find("<a:blipFill"), std::string::npos);
  // The second piece keeps the picture fill but drops rIdBg, the reference to the part that was
  // never there.
  EXPECT_EQ(second.find("rIdBg"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.file("elsewhere")));
}

// A background picture the engine cannot decode (a vector picture, or
// damaged bytes) reaches the piece as the source holds it, without a
// failure: the paste carries the fill across and nothing needs drawing. A
// slide taken into two pieces keeps its hidden shape hidden in both.
TEST(Backgrounds, pictureFillsTheEngineCannotDrawAreCarriedAcrossInEveryPieceTakingThem) {
  TempDir dir, out;
  TestDeck deck = plainDeck(2);
  // This is the cropped picture background, but rIdBg here points at bytes that do not decode as a
  // picture.
  deck.slides[0].background = backgrounds()[5].bg;
  deck.slides[0].extraRels =
      "<Relationship Id=\"rIdBg\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
      "Target=\"../media/bg.emf\"/>";
  deck.slides[0].extraShapes =
      "<p:sp><p:nvSpPr><p:cNvPr id=\"5\" name=\"Hidden\" hidden=\"1\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>"
      "<p:spPr/></p:sp>";
  // The explicit length keeps the embedded zero bytes.
  deck.extraEntries["ppt/media/bg.emf"] = std::string("\x01\0\0\0 not a picture Qt decodes", 30);
  const std::string src = dir.file("Vector.pptx");
  writeDeck(deck, src);

  RecordingHost host;
  // Two pieces both take slide 1: one holds slide 1 alone and one holds slides 1-2. Each must
  // match source slide 1 and keep the shape's hidden flag.
  CutFile(src, CutRequest::InRanges({{1, 1}, {1, 2}}), out.path() + "/", host);
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  ASSERT_EQ(host.saved.size(), 2u);
  for (const auto& piece : host.saved) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(checkPackage(piece), std::vector<std::string>{});
    EXPECT_EQ(compareSlide(src, 1, piece, 1), std::vector<std::string>{});
    EXPECT_NE(opc::Package::open(piece)->readXml("/ppt/slides/slide1.xml").find("hidden=\"1\""), std::string::npos);
  }
}

// Fill operations on a pasted slide really change its background.
class FillOperations : public ::testing::Test {
 protected:
  // Three slides: a see-through solid fill, a picture background with a visible shape named Box,
  // and one that follows its master.
  void SetUp() override {
    TestDeck deck;
    deck.slides.push_back(TestSlide{"solid", backgrounds()[0].bg, {}, {}, false, false, 0});
    deck.slides.push_back(
        TestSlide{"picture", backgrounds()[5].bg,
                  "<p:sp><p:nvSpPr><p:cNvPr id=\"5\" name=\"Box\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>",
                  kImageRel, false, false, 0});
    deck.slides.push_back(TestSlide{"plain", "", {}, {}, false, false, 0});
    deck.extraEntries["ppt/media/bg.png"] = halfAndHalfPng();
    src = dir.file("Fills.pptx");
    writeDeck(deck, src);
    source = &app.open(src);
  }
  // Copies source slide index (counted from 1) and pastes it into a new presentation. piece then
  // points at that one, so later saves write the latest paste.
  engine::Slide pasteOf(int index) {
    source->slide(index).copy();
    piece = &app.add();
    return piece->paste();
  }
  // Each call saves the current piece over the same piece.pptx, checks the package and returns its
  // first slide's XML.
  std::string savedSlideXml() {
    const std::string out = dir.file("piece.pptx");
    piece->saveAs(out);
    EXPECT_TRUE(checkPackage(out).empty());
    auto pkg = opc::Package::open(out);
    return pkg->readXml("/ppt/slides/slide1.xml");
  }

  // dir is declared before app, so it is destroyed after it and its folder outlives the open
  // presentations.
  TempDir dir;
  std::string src;
  engine::Application app;
  engine::Presentation* source = nullptr;
  engine::Presentation* piece = nullptr;
};

TEST_F(FillOperations, readsWhatTheSourceSlideHolds) {
  engine::Fill f = source->slide(1).backgroundFill();
  EXPECT_EQ(f.type(), engine::FillType::Solid);
  EXPECT_TRUE(f.visible());
  // Alpha 40000 is 40% opacity, which reads as transparency 0.6. The colour XML is returned with
  // its alpha child.
  EXPECT_NEAR(f.transparency(), 0.6, 1e-9);
  EXPECT_EQ(f.foreColor().xml, "<a:srgbClr val=\"336699\"><a:alpha val=\"40000\"/></a:srgbClr>");
  EXPECT_EQ(source->slide(2).backgroundFill().type(), engine::FillType::Picture);
  EXPECT_TRUE(source->slide(3).followMasterBackground());
  EXPECT_FALSE(source->slide(1).followMasterBackground());
  EXPECT_EQ(source->slide(2).shapesCount(), 2);
}

TEST_F(FillOperations, settersChangeThePastedSlidesBackground) {
  engine::Slide s = pasteOf(1);
  engine::Fill f = s.backgroundFill();
  f.setTransparency(0.25);
  EXPECT_NEAR(f.transparency(), 0.25, 1e-9);
  f.setForeColor(engine::ColorFormat{"<a:srgbClr val=\"ABCDEF\"/>"});
  f.setBackColor(engine::ColorFormat{"<a:srgbClr val=\"000000\"/>"});
  // Making the fill patterned switches its type, and the saved XML must hold no solidFill left
  // from before.
  f.patterned(engine::Pattern::Percent50);
  EXPECT_EQ(f.type(), engine::FillType::Patterned);
  EXPECT_EQ(f.pattern(), engine::Pattern::Percent50);
  std::string xml = savedSlideXml();
  EXPECT_NE(xml.find("<a:pattFill prst=\"pct50\"><a:fgClr><a:srgbClr val=\"ABCDEF\"/></a:fgClr><a:bgClr><a:srgbClr "
                     "val=\"000000\"/></a:bgClr>"),
            std::string::npos)
      << xml;
  EXPECT_EQ(xml.find("solidFill"), std::string::npos);
}

// A slide and its paste read one parse of the source part: a change to
// either is its own, made after the copy or before it.
TEST_F(FillOperations, aPasteAndItsSourceSlideChangeApart) {
  engine::Slide original = source->slide(2);
  engine::Slide pasted = pasteOf(2);
  // These changes come after the copy, so the saved paste shows neither hidden shapes nor
  // showMasterSp.
  original.setAllShapesVisible(false);  // after the copy: not the paste's
  original.setDisplayMasterShapes(false);
  EXPECT_EQ(pasted.shapesCount(), 2);
  EXPECT_TRUE(pasted.displayMasterShapes());
  std::string xml = savedSlideXml();
  EXPECT_EQ(xml.find("hidden="), std::string::npos) << xml;
  EXPECT_EQ(xml.find("showMasterSp"), std::string::npos) << xml;

  // A copy taken of the changed slide is the slide as it then stood.
  engine::Slide again = pasteOf(2);
  original.setAllShapesVisible(true);
  EXPECT_NE(savedSlideXml().find("hidden=\"1\""), std::string::npos);

  engine::Slide solid = pasteOf(1);
  solid.backgroundFill().setForeColor(engine::ColorFormat{"<a:srgbClr val=\"ABCDEF\"/>"});
  // Changing the paste's colour leaves the source slide's colour XML as it was.
  EXPECT_EQ(source->slide(1).backgroundFill().foreColor().xml,
            "<a:srgbClr val=\"336699\"><a:alpha val=\"40000\"/></a:srgbClr>");
  EXPECT_NE(savedSlideXml().find("ABCDEF"), std::string::npos);
}

// Setting on a paste what its source slide holds changes nothing: the
// piece holds the source part's own bytes.
TEST_F(FillOperations, settingWhatThePasteHoldsKeepsThePartsOwnBytes) {
  engine::Slide original = source->slide(1);
  engine::Slide pasted = pasteOf(1);
  pasted.setDesign(original.design());
  pasted.setColorScheme(original.colorScheme());
  pasted.setFollowMasterBackground(false);
  engine::Fill f = pasted.backgroundFill();
  engine::Fill from = original.backgroundFill();
  f.setVisible(from.visible());
  f.setForeColor(from.foreColor());
  f.setBackColor(from.backColor());
  f.setTransparency(from.transparency());
  f.solid();
  EXPECT_TRUE(pasted.showsBackgroundOf(original));
  // Both are slide 1, so the pasted part saved after setting equal values must equal the source's
  // slide1.xml byte for byte.
  EXPECT_EQ(savedSlideXml(), opc::Package::open(src)->readXml("/ppt/slides/slide1.xml"));
}

TEST_F(FillOperations, gradientCallsBuildTheAskedGradient) {
  engine::Slide s = pasteOf(1);
  engine::Fill f = s.backgroundFill();
  f.twoColorGradient(engine::GradientStyle::Horizontal, 1);
  EXPECT_EQ(f.type(), engine::FillType::Gradient);
  EXPECT_EQ(f.gradientColorType(), engine::GradientColorType::TwoColors);
  EXPECT_EQ(f.gradientStyle(), engine::GradientStyle::Horizontal);
  EXPECT_EQ(f.gradientVariant(), 1);
  // No preset gradient ships with the engine: asked for one, the fill says
  // so and stays as it was.
  try {
    // The fill's gradient settings are checked after the throw to show a refused call leaves the
    // fill as it was.
    f.presetGradient(engine::GradientStyle::Vertical, 2, static_cast<engine::PresetGradient>(7));
    ADD_FAILURE() << "a preset gradient was made";
  } catch (const Failure& e) {
    EXPECT_NE(std::string(e.what()).find("preset gradient 7 is not available"), std::string::npos) << e.what();
  }
  EXPECT_EQ(f.gradientColorType(), engine::GradientColorType::TwoColors);
  EXPECT_EQ(f.gradientStyle(), engine::GradientStyle::Horizontal);
  // Values outside each enum's range are refused with a Failure.
  EXPECT_THROW(f.twoColorGradient(static_cast<engine::GradientStyle>(9), 1), Failure);
  EXPECT_THROW(f.patterned(static_cast<engine::Pattern>(0)), Failure);
  EXPECT_THROW(f.presetTextured(static_cast<engine::PresetTexture>(3)), Failure);
  f.setVisible(false);
  EXPECT_FALSE(f.visible());
  // An invisible fill is saved as <a:noFill/>.
  EXPECT_NE(savedSlideXml().find("<a:noFill/>"), std::string::npos);
}

TEST_F(FillOperations, followingTheMasterAgainDropsTheOwnBackground) {
  engine::Slide s = pasteOf(1);
  s.setFollowMasterBackground(true);
  EXPECT_TRUE(s.followMasterBackground());
  // Following the master again removes the slide's own <p:bg> from the saved XML.
  EXPECT_EQ(savedSlideXml().find("<p:bg>"), std::string::npos);
  engine::Slide plain = pasteOf(3);
  plain.setFollowMasterBackground(false);
  EXPECT_FALSE(plain.followMasterBackground());
  EXPECT_EQ(plain.backgroundFill().type(), engine::FillType::Solid);  // the master's theme style
}

TEST_F(FillOperations, exportDrawsOnlyASlideShowingNothingButItsPicture) {
  engine::Slide s = source->slide(2);
  const std::string png = dir.file("bg.png");
  // Export works only once every shape and the master shapes are hidden, and only for PNG. Each
  // earlier call must throw.
  EXPECT_THROW(s.exportPicture(png, "PNG"), Failure);  // a shape is visible
  s.setAllShapesVisible(false);
  EXPECT_THROW(s.exportPicture(png, "PNG"), Failure);  // master shapes still shown
  s.setDisplayMasterShapes(false);
  EXPECT_THROW(s.exportPicture(png, "GIF"), Failure);
  s.exportPicture(png, "PNG");
  QImage img(QString::fromStdString(png));
  ASSERT_FALSE(img.isNull());
  // The test deck's slide is 4:3, so width times 3 equals height times 4.
  EXPECT_EQ(img.width() * 3, img.height() * 4);  // the 4:3 slide
  // Only the left (red) half of the picture is shown, stretched.
  EXPECT_EQ(img.pixelColor(2, 2), QColor(255, 0, 0));
  // With the right half cropped, the red half is stretched over the whole slide, so opposite
  // corners are both red.
  EXPECT_EQ(img.pixelColor(img.width() - 3, img.height() - 3), QColor(255, 0, 0));
  EXPECT_THROW(source->slide(1).exportPicture(png, "PNG"), Failure);  // not a picture background
}

TEST_F(FillOperations, userPictureEmbedsAFileAsTheBackgroundPicture) {
  engine::Slide s = pasteOf(3);
  const std::string file = dir.file("photo.jpg");
  const std::string jpeg = smallJpeg();
  std::ofstream(file, std::ios::binary) << jpeg;
  // A file set as the user's picture makes the fill a picture fill.
  s.backgroundFill().userPicture(file);
  EXPECT_EQ(s.backgroundFill().type(), engine::FillType::Picture);
  const std::string out = dir.file("withPicture.pptx");
  piece->saveAs(out);
  EXPECT_TRUE(checkPackage(out).empty());
  auto pkg = opc::Package::open(out);
  const opc::PartInfo* image = pkg->find("/ppt/media/image1.jpeg");
  ASSERT_NE(image, nullptr);
  // The picture is stored as /ppt/media/image1.jpeg with the file's exact bytes.
  EXPECT_EQ(pkg->read(*image, 1 << 20), jpeg);  // embedded as it is, never re-encoded
  std::ofstream(dir.file("notes.txt")) << "not a picture";
  // A file that is not a picture and a path that does not exist are both refused with a Failure.
  EXPECT_THROW(s.backgroundFill().userPicture(dir.file("notes.txt")), Failure);
  EXPECT_THROW(s.backgroundFill().userPicture(dir.file("missing.png")), Failure);
}

}  // namespace
