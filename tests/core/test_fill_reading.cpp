// What Background.Fill reads from a slide's own XML: the kind of fill and
// the properties that go with it, including fills the slide takes from its
// theme.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "application.h"
#include "deck_builder.h"
#include "recording_host.h"

using namespace orvanta;
using namespace orvanta::testing;

namespace orvanta::engine {
// Readable values in failure messages.
template <class E>
requires std::is_enum_v<E>
void PrintTo(const E& value, std::ostream* os) { *os << officeNumber(value); }
}  // namespace orvanta::engine

namespace {

using engine::FillType;
using engine::GradientColorType;
using engine::GradientStyle;
using engine::Pattern;
using engine::TextureType;

// Colour elements in the exact XML text that foreColor() and backColor() are expected to return;
// the comparisons below are on strings.
const std::string kRed = "<a:srgbClr val=\"FF0000\"/>";
const std::string kGreen = "<a:srgbClr val=\"00FF00\"/>";
const std::string kBlue = "<a:srgbClr val=\"0000FF\"/>";

// One gradient stop; pos is in thousandths of a percent as DrawingML stores it, so 0 is the start
// of the gradient and 100000 its end.
std::string stop(int pos, const std::string& color) {
  return "<a:gs pos=\"" + std::to_string(pos) + "\">" + color + "</a:gs>";
}
// Wraps the stops and a shape element (a:lin or a:path) into a complete p:bgPr holding a gradient
// fill, with the shape after the stop list.
std::string gradient(const std::string& stops, const std::string& shape) {
  return "<p:bgPr><a:gradFill><a:gsLst>" + stops + "</a:gsLst>" + shape + "</a:gradFill><a:effectLst/></p:bgPr>";
}
// DrawingML stores angles in 60,000ths of a degree, so linear(90) writes ang="5400000" and
// linear(-50) writes ang="-3000000".
std::string linear(int degrees) { return "<a:lin ang=\"" + std::to_string(degrees * 60000) + "\" scaled=\"0\"/>"; }
// A picture fill that points at relationship rIdBg; the test adds that relationship to each slide
// whose background mentions it, and placing chooses stretched or tiled.
std::string picture(const std::string& placing) {
  return "<p:bgPr><a:blipFill><a:blip r:embed=\"rIdBg\"/>" + placing + "</a:blipFill><a:effectLst/></p:bgPr>";
}

// One background and what reading its fill must give.
struct Reading {
  std::string name;
  std::string background;  // inner XML of p:bg; empty: the slide follows its master
  FillType type;
  // Among the cases below, only noFill expects this to be false.
  bool visible = true;
  // Expected colour XML; it is left empty where the fill has no such colour.
  std::string fore = {}, back = {};
  // Expected as a fraction: an alpha of 40000 (40 percent opaque) reads as a transparency of 0.6.
  double transparency = 0.0;
  // The Mixed defaults are what each property that does not belong to the fill's kind is expected
  // to read as.
  Pattern pattern = Pattern::Mixed;
  GradientColorType colors = GradientColorType::Mixed;
  GradientStyle style = GradientStyle::Mixed;
  int variant = engine::kMixedGradientVariant;
  TextureType texture = TextureType::Mixed;
};

// Each entry becomes one slide in this order, so entry i is read back as slide i+1.
std::vector<Reading> readings() {
  // Red is written at 100000 before green at 0, and the gradient cases expect green as the fore
  // colour and red as the back colour, so the reader must order stops by position, not by their
  // order in the file.
  const std::string twoStops = stop(100000, kRed) + stop(0, kGreen);  // listed out of order
  // A theme colour reference; the theme cases expect it back verbatim as the fill's colours.
  const std::string accent = "<a:schemeClr val=\"accent2\"/>";
  // Traced from the entries: a pattern without prst reads as Percent5, but an unknown prst reads
  // as Mixed; 90 degrees gives Horizontal and 225 gives DiagonalDown with variant 2, and -50 gives
  // DiagonalUp with variant 1; one stop makes it the fore and back colour alike; three stops on a
  // path give MultiColor, with the first stop as fore and the last as back.
  return {
      {"followsMaster", "", FillType::Background},
      {"noFill", "<p:bgPr><a:noFill/><a:effectLst/></p:bgPr>", FillType::Background, false},
      {"solidSeeThrough",
       "<p:bgPr><a:solidFill><a:srgbClr val=\"336699\"><a:alpha val=\"40000\"/></a:srgbClr></a:solidFill>"
       "<a:effectLst/></p:bgPr>",
       FillType::Solid, true, "<a:srgbClr val=\"336699\"><a:alpha val=\"40000\"/></a:srgbClr>", "", 0.6},
      {"pattern",
       "<p:bgPr><a:pattFill prst=\"dkUpDiag\"><a:fgClr>" + kRed + "</a:fgClr><a:bgClr>" + kBlue +
           "</a:bgClr></a:pattFill><a:effectLst/></p:bgPr>",
       FillType::Patterned, true, kRed, kBlue, 0.0, Pattern::DarkUpwardDiagonal},
      {"patternWithoutPreset", "<p:bgPr><a:pattFill/><a:effectLst/></p:bgPr>", FillType::Patterned, true, "", "", 0.0,
       Pattern::Percent5},
      {"patternUnknown", "<p:bgPr><a:pattFill prst=\"tartan\"/><a:effectLst/></p:bgPr>", FillType::Patterned, true, "",
       "", 0.0, Pattern::Mixed},
      {"gradientHorizontal", gradient(twoStops, linear(90)), FillType::Gradient, true, kGreen, kRed, 0.0,
       Pattern::Mixed, GradientColorType::TwoColors, GradientStyle::Horizontal, 1},
      {"gradientDiagonalDownReversed", gradient(twoStops, linear(225)), FillType::Gradient, true, kGreen, kRed, 0.0,
       Pattern::Mixed, GradientColorType::TwoColors, GradientStyle::DiagonalDown, 2},
      {"gradientAngleRoundsToTheNearestDirection", gradient(twoStops, linear(-50)), FillType::Gradient, true, kGreen,
       kRed, 0.0, Pattern::Mixed, GradientColorType::TwoColors, GradientStyle::DiagonalUp, 1},
      {"gradientOneStop", gradient(stop(0, kBlue), linear(0)), FillType::Gradient, true, kBlue, kBlue, 0.0,
       Pattern::Mixed, GradientColorType::OneColor, GradientStyle::Vertical, 1},
      {"gradientFromCenter",
       gradient(stop(0, kRed) + stop(30000, kGreen) + stop(100000, kBlue), "<a:path path=\"circle\"/>"),
       FillType::Gradient, true, kRed, kBlue, 0.0, Pattern::Mixed, GradientColorType::MultiColor,
       GradientStyle::FromCenter, 1},
      {"gradientFromCorner", gradient(twoStops, "<a:path path=\"rect\"/>"), FillType::Gradient, true, kGreen, kRed, 0.0,
       Pattern::Mixed, GradientColorType::TwoColors, GradientStyle::FromCorner, 1},
      {"picture", picture("<a:stretch><a:fillRect/></a:stretch>"), FillType::Picture},
      {"texture", picture("<a:tile sx=\"50000\" sy=\"50000\"/>"), FillType::Textured, true, "", "", 0.0, Pattern::Mixed,
       GradientColorType::Mixed, GradientStyle::Mixed, engine::kMixedGradientVariant, TextureType::UserDefined},
      // Theme styles (bgRef 1001 and up): the theme's placeholder colour is
      // the reference's own colour.
      {"themeSolid", "<p:bgRef idx=\"1001\">" + accent + "</p:bgRef>", FillType::Solid, true, accent},
      {"themeGradient", "<p:bgRef idx=\"1002\">" + accent + "</p:bgRef>", FillType::Gradient, true, accent, accent, 0.0,
       Pattern::Mixed, GradientColorType::TwoColors, GradientStyle::Horizontal, 1},
      {"themeFillStyleIsNoBackground", "<p:bgRef idx=\"2\">" + accent + "</p:bgRef>", FillType::Background, true,
       accent},
  };
}

TEST(FillReading, eachKindOfBackgroundReadsAsItsFill) {
  TempDir dir;
  TestDeck deck;
  // All cases go into one deck that is written and opened once, and the two loops pair slides with
  // cases by index.
  const std::vector<Reading> cases = readings();
  for (const Reading& r : cases) {
    // Each case becomes one slide, named after the case and carrying the case's background XML.
    TestSlide s{r.name, r.background, {}, {}, false, false, 0};
    // Only the picture and texture cases refer to rIdBg, so only their slides get the image
    // relationship.
    if (r.background.find("rIdBg") != std::string::npos) {
      s.extraRels =
          "<Relationship Id=\"rIdBg\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
          "Target=\"../media/bg.png\"/>";
    }
    deck.slides.push_back(s);
  }
  // One image entry serves every slide that links to it, since each such relationship targets the
  // same ../media/bg.png.
  deck.extraEntries["ppt/media/bg.png"] = smallPng();
  writeDeck(deck, dir.file("Fills.pptx"));

  engine::Application app;
  engine::Presentation& p = app.open(dir.file("Fills.pptx"));
  // Slides are read back by their 1-based index, in the order they were pushed.
  for (size_t i = 0; i < cases.size(); ++i) {
    const Reading& r = cases[i];
    // Puts the case name into every failure reported in this iteration.
    SCOPED_TRACE(r.name);
    engine::Slide slide = p.slide(static_cast<int>(i) + 1);
    engine::Fill f = slide.backgroundFill();
    // Only the case with no background XML is expected to follow the master.
    EXPECT_EQ(slide.followMasterBackground(), r.background.empty());
    EXPECT_EQ(f.type(), r.type);
    EXPECT_EQ(f.visible(), r.visible);
    EXPECT_EQ(f.foreColor().xml, r.fore);
    EXPECT_EQ(f.backColor().xml, r.back);
    // Compared with a tolerance, because 0.6 comes out of arithmetic on 40000.
    EXPECT_NEAR(f.transparency(), r.transparency, 1e-9);
    EXPECT_EQ(f.pattern(), r.pattern);
    EXPECT_EQ(f.gradientColorType(), r.colors);
    EXPECT_EQ(f.gradientStyle(), r.style);
    EXPECT_EQ(f.gradientVariant(), r.variant);
    EXPECT_EQ(f.textureType(), r.texture);
    // What the engine cannot tell from a file reads as mixed.
    EXPECT_EQ(f.presetTexture(), engine::PresetTexture::Mixed);
    EXPECT_EQ(f.presetGradientType(), engine::PresetGradient::Mixed);
  }
}

// Checks that fill elements are recognised by namespace rather than by the usual a: and p:
// prefixes.
TEST(FillReading, prefixesOtherThanTheUsualOnesReadAlike) {
  TempDir dir;
  TestDeck deck = plainDeck(1);
  // The plain deck is written once, then its slide 1 is replaced by an extra entry at the slide's
  // own path, and the deck is written again under the name that is opened.
  writeDeck(deck, dir.file("tmp.pptx"));
  // The slide's DrawingML bound to "d" and PresentationML to "s".
  deck.extraEntries["ppt/slides/slide1.xml"] =
      "<s:sld xmlns:s=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
      "xmlns:d=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><s:cSld><s:bg><s:bgPr><d:pattFill "
      "prst=\"smGrid\"><d:fgClr><d:srgbClr val=\"FF0000\"/></d:fgClr><d:bgClr><d:srgbClr val=\"0000FF\"/></d:bgClr>"
      "</d:pattFill><d:effectLst/></s:bgPr></s:bg><s:spTree/></s:cSld></s:sld>";
  writeDeck(deck, dir.file("Prefixes.pptx"));
  engine::Application app;
  engine::Fill f = app.open(dir.file("Prefixes.pptx")).slide(1).backgroundFill();
  EXPECT_EQ(f.type(), FillType::Patterned);
  // The preset smGrid reads as SmallGrid, even under the d: prefix.
  EXPECT_EQ(f.pattern(), Pattern::SmallGrid);
  // Colours come back under "a:", whatever the slide called DrawingML.
  EXPECT_EQ(f.foreColor().xml, kRed);
  EXPECT_EQ(f.backColor().xml, kBlue);
}

}  // namespace
