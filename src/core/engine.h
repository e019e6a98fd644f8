#pragma once
// Orvanta's presentation engine: the application / presentation / slide /
// fill objects that the cutter drives, working directly on Office Open XML
// packages (.pptx .pptm .ppsx .ppsm .potx .potm). No office suite involved.
//
// Semantics worth knowing:
//  * Slide::copy() puts a snapshot of the slide on an in-process clipboard;
//    Presentation::paste() appends it. A pasted slide keeps its source
//    formatting (layout, master, theme, background), so a piece looks like
//    its source. An empty presentation made by Application::add() adopts the
//    source presentation's settings (slide size, default text style,
//    properties ...) with its first pasted slide.
//  * Fill setters change nothing when asked for the state the fill is
//    already in; a real change rewrites the slide's background.
//  * Every failure is a Failure exception whose text describes it.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "opc_package.h"

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

namespace orvanta::engine {

class Deck;
class SlideData;
class Presentation;
class Application;

// Office enumeration values the cutter compares against.
namespace mso {
inline constexpr int kFillMixed = -2;
inline constexpr int kFillSolid = 1;
inline constexpr int kFillPatterned = 2;
inline constexpr int kFillGradient = 3;
inline constexpr int kFillTextured = 4;
inline constexpr int kFillBackground = 5;
inline constexpr int kFillPicture = 6;
inline constexpr int kTexturePreset = 1;
inline constexpr int kTextureUserDefined = 2;
inline constexpr int kGradientOneColor = 1;
inline constexpr int kGradientTwoColors = 2;
inline constexpr int kGradientPresetColors = 3;
inline constexpr int kGradientMultiColor = 4;
inline constexpr int kGradientHorizontal = 1;
inline constexpr int kGradientVertical = 2;
inline constexpr int kGradientDiagonalUp = 3;
inline constexpr int kGradientDiagonalDown = 4;
inline constexpr int kGradientFromCorner = 5;
inline constexpr int kGradientFromTitle = 6;
inline constexpr int kGradientFromCenter = 7;
}  // namespace mso

// Format of a package, chosen by the main part's content type on reading
// and by the file name's extension on writing.
struct PackageFormat {
  std::string extension;        // "pptx"
  std::string mainContentType;  // presentation.main+xml etc.
  bool macroEnabled = false;
};
// Known formats by extension (lower case, no dot); nullptr when unknown.
const PackageFormat* formatForExtension(const std::string& ext);
const PackageFormat* formatForContentType(const std::string& contentType);

// A colour as DrawingML writes it (the colour element with its transforms),
// so that a copy carries scheme colours, tints and alpha exactly.
struct ColorFormat {
  std::string xml;  // e.g. <a:srgbClr val="FF0000"/>; empty = none
  bool operator==(const ColorFormat&) const = default;
};

// The slide master a slide is designed with.
struct Design {
  std::shared_ptr<const Deck> deck;
  std::string masterPart;
  bool operator==(const Design& o) const { return deck == o.deck && masterPart == o.masterPart; }
};

// The colour scheme a slide shows: its master's theme and the slide's own
// colour-map override.
struct ColorScheme {
  std::shared_ptr<const Deck> deck;
  std::string themePart;
  std::string mapOverrideXml;
  bool operator==(const ColorScheme& o) const {
    return deck == o.deck && themePart == o.themePart && mapOverrideXml == o.mapOverrideXml;
  }
};

class Slide;

// The background fill of one slide (Background.Fill).
class Fill {
 public:
  explicit Fill(std::shared_ptr<SlideData> slide) : slide_(std::move(slide)) {}

  bool visible() const;
  ColorFormat foreColor() const;
  ColorFormat backColor() const;
  int type() const;
  int textureType() const;
  int presetTexture() const;
  int pattern() const;
  int gradientColorType() const;
  int gradientStyle() const;
  int gradientVariant() const;
  int presetGradientType() const;
  double gradientDegree() const;
  double transparency() const;

  void setVisible(bool v);
  void setForeColor(const ColorFormat& c);
  void setBackColor(const ColorFormat& c);
  void setTransparency(double t);

  void presetTextured(int presetTexture);
  void solid();
  void patterned(int pattern);
  void twoColorGradient(int style, int variant);
  void presetGradient(int style, int variant, int presetGradientType);
  void oneColorGradient(int style, int variant, double degree);
  // Embeds a picture file as the background picture (stretched).
  void userPicture(const std::string& pictureFile);

 private:
  std::shared_ptr<SlideData> slide_;
};

class Slide {
 public:
  explicit Slide(std::shared_ptr<SlideData> d) : d_(std::move(d)) {}

  void copy() const;  // onto the engine's slide clipboard
  Design design() const;
  void setDesign(const Design& d);
  ColorScheme colorScheme() const;
  void setColorScheme(const ColorScheme& c);
  bool followMasterBackground() const;
  void setFollowMasterBackground(bool follow);
  Fill backgroundFill() const { return Fill(d_); }
  int shapesCount() const;
  void setAllShapesVisible(bool visible);  // Shapes.Range.Visible
  bool displayMasterShapes() const;
  void setDisplayMasterShapes(bool display);
  std::int32_t slideId() const;
  // Writes a PNG picture of what the slide shows. Only slides that show
  // nothing but their background can be drawn; others fail.
  void exportPicture(const std::string& path, const std::string& filterName) const;

  const std::shared_ptr<SlideData>& data() const { return d_; }

 private:
  std::shared_ptr<SlideData> d_;
};

class Presentation {
 public:
  ~Presentation();
  int slideCount() const;
  Slide slide(int index1) const;  // 1-based
  // Appends the clipboard's slide and returns it.
  Slide paste();
  // Folder of the presentation's file without a final separator; empty for
  // one never saved.
  std::string path() const;
  // Writes the presentation as the format that the name's extension asks
  // for, replacing an existing file only once the new one is complete.
  void saveAs(const std::string& fileName);
  // What the last saveAs left out because the source lacks it ("slide 3:
  // missing part /ppt/media/image9.png"); the list is handed over once.
  std::vector<std::string> takeWarnings() { return std::exchange(warnings_, {}); }
  void close();
  bool isClosed() const { return closed_; }

 private:
  friend class Application;
  Presentation(Application* app) : app_(app) {}
  void ensureOpen() const;

  Application* app_;
  std::shared_ptr<const Deck> deck_;  // source of this presentation's slides
  std::vector<std::shared_ptr<SlideData>> slides_;
  std::string file_;
  std::vector<std::string> warnings_;
  bool closed_ = false;
};

class Application {
 public:
  Application();
  ~Application();
  void setVisible(bool v) { visible_ = v; }
  bool visible() const { return visible_; }
  // Presentations.Open: opens the file and makes it the active presentation.
  Presentation& open(const std::string& fileName);
  // Presentations.Add: a new empty presentation, made active.
  Presentation& add();
  Presentation& activePresentation();
  std::size_t presentationCount() const;
  void quit();

 private:
  friend class Presentation;
  void forget(Presentation* p);
  std::vector<std::unique_ptr<Presentation>> presentations_;
  bool visible_ = false;
  bool quit_ = false;
};

// Drops whatever slide the clipboard holds.
void clearClipboard();

}  // namespace orvanta::engine
