#pragma once
// Orvanta's presentation engine: the application / presentation / slide /
// fill objects that the cutter drives, working directly on Office Open XML
// packages (.pptx .pptm .ppsx .ppsm .potx .potm). No office suite involved.
//
// Semantics worth knowing:
//  * Slide::copy() puts a snapshot of the slide on the clipboard of its
//    engine session; Presentation::paste() appends the snapshot on its own
//    session's clipboard. A session is what one running engine remembers
//    (clipboard, exported pictures, drawings): it is shared by the
//    Applications made on it and ends with the last of them.
//  * Work is lazy: a slide nobody has changed is its source part. Its copy
//    and its paste carry no text; the part is parsed once, shared by every
//    slide that reads it, and saved as the part's own bytes. The first
//    change gives a slide a document of its own.
//  * A pasted slide keeps its source formatting (layout, master, theme,
//    background), so a piece looks like its source: the source's design
//    and colour scheme, set on its paste, are the paste's own by identity.
//    An empty presentation made by Application::add() adopts the source
//    presentation's settings (slide size, default text style, properties
//    ...) with its first pasted slide.
//  * Fill setters change nothing when asked for the state the fill is
//    already in; a real change rewrites the slide's background.
//  * Every failure is a Failure exception whose text describes it.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "opc_package.h"
#include "package_format.h"

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

namespace orvanta {
struct Section;
struct SiblingPieces;
}  // namespace orvanta

namespace orvanta::engine {

class Deck;
class SlideData;
class Presentation;
class PieceWriter;
class Application;
class Session;

// Office's fill enumerations, with Office's own numbers: the cutter
// compares them, failure messages quote them, and "Mixed" (-2) is the
// answer where a property does not apply to the fill at hand.
enum class FillType { Mixed = -2, Solid = 1, Patterned = 2, Gradient = 3, Textured = 4, Background = 5, Picture = 6 };
enum class TextureType { Mixed = -2, Preset = 1, UserDefined = 2 };
// Office's preset textures are numbered from 1; the engine ships none of
// their pictures, so it names none of them.
enum class PresetTexture { Mixed = -2 };
enum class GradientColorType { Mixed = -2, OneColor = 1, TwoColors = 2, PresetColors = 3, MultiColor = 4 };
enum class GradientStyle {
  Mixed = -2,
  Horizontal = 1,
  Vertical = 2,
  DiagonalUp = 3,
  DiagonalDown = 4,
  FromCorner = 5,
  FromTitle = 6,
  FromCenter = 7,
};
// A gradient's variant is a plain number from 1 to 4 (mirrored colours
// from 3 on); this one stands for "mixed".
inline constexpr int kMixedGradientVariant = -2;
// Office's preset gradients are numbered from 1; the engine ships none of
// their colours, so it names none of them.
enum class PresetGradient { Mixed = -2 };
enum class Pattern {
  Mixed = -2,
  Percent5 = 1,
  Percent10,
  Percent20,
  Percent25,
  Percent30,
  Percent40,
  Percent50,
  Percent60,
  Percent70,
  Percent75,
  Percent80,
  Percent90,
  DarkHorizontal,
  DarkVertical,
  DarkDownwardDiagonal,
  DarkUpwardDiagonal,
  SmallCheckerBoard,
  Trellis,
  LightHorizontal,
  LightVertical,
  LightDownwardDiagonal,
  LightUpwardDiagonal,
  SmallGrid,
  DottedDiamond,
  WideDownwardDiagonal,
  WideUpwardDiagonal,
  DashedUpwardDiagonal,
  DashedDownwardDiagonal,
  NarrowVertical,
  NarrowHorizontal,
  DashedVertical,
  DashedHorizontal,
  LargeConfetti,
  LargeGrid,
  HorizontalBrick,
  LargeCheckerBoard,
  SmallConfetti,
  ZigZag,
  SolidDiamond,
  DiagonalBrick,
  OutlinedDiamond,
  Plaid,
  Sphere,
  Weave,
  DottedGrid,
  Divot,
  Shingle,
  Wave,
  Horizontal,
  Vertical,
  Cross,
  DownwardDiagonal,
  UpwardDiagonal,
  DiagonalCross,
};
// Office's number of an enumeration value, as messages quote it.
template <class E>
constexpr int officeNumber(E value) {
  return static_cast<int>(value);
}

// A colour as DrawingML writes it (the colour element with its transforms),
// so that a copy carries scheme colours, tints and alpha exactly.
struct ColorFormat {
  std::string xml;  // e.g. <a:srgbClr val="FF0000"/>; empty = none
  bool operator==(const ColorFormat&) const = default;
};

// The slide master a slide is designed with: its layout's master, named by
// the slide, and looked up only when two slides of different parts meet.
struct Design {
  std::shared_ptr<const Deck> deck;
  std::string slidePart;
};

// The colour scheme a slide shows (its master's theme and the slide's own
// colour-map override), named by the slide.
struct ColorScheme {
  std::shared_ptr<const SlideData> slide;
};

class Slide;

// The background fill of one slide (Background.Fill).
class Fill {
 public:
  explicit Fill(std::shared_ptr<SlideData> slide) : slide_(std::move(slide)) {}

  bool visible() const;
  ColorFormat foreColor() const;
  ColorFormat backColor() const;
  FillType type() const;
  TextureType textureType() const;
  PresetTexture presetTexture() const;
  Pattern pattern() const;
  GradientColorType gradientColorType() const;
  GradientStyle gradientStyle() const;
  int gradientVariant() const;
  PresetGradient presetGradientType() const;
  double gradientDegree() const;
  double transparency() const;

  void setVisible(bool v);
  void setForeColor(const ColorFormat& c);
  void setBackColor(const ColorFormat& c);
  void setTransparency(double t);

  void presetTextured(PresetTexture texture);
  void solid();
  void patterned(Pattern pattern);
  void twoColorGradient(GradientStyle style, int variant);
  void presetGradient(GradientStyle style, int variant, PresetGradient colors);
  void oneColorGradient(GradientStyle style, int variant, double degree);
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
  // Whether this slide shows the very background that `source` shows, as a
  // paste of it carries the background across.
  bool showsBackgroundOf(const Slide& source) const;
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
  // The sections of an opened presentation, in order, as its file lists
  // them; none when it has none. A slide named by two sections belongs to
  // the first; ids of no slide are passed over. Fails for a presentation
  // that was not opened from a file.
  std::vector<Section> sections() const;
  Slide slide(int index1) const;  // 1-based
  // Appends the clipboard's slide and returns it.
  Slide paste();
  // Folder of the presentation's file without a final separator; empty for
  // one never saved.
  std::string path() const;
  // Writes the presentation as the format that the name's extension asks
  // for, replacing an existing file only once the new one is complete.
  void saveAs(const std::string& fileName);
  // The same save, with the writing of the file handed to `writer`, which
  // carries it out while the caller goes on; `writer.settle()` tells how it
  // ended and gives the warnings that takeWarnings() gives after saveAs.
  void saveAsIn(PieceWriter& writer, const std::string& fileName);
  // What the last saveAs left out because the source lacks it ("slide 3:
  // missing part /ppt/media/image9.png"); the list is handed over once.
  std::vector<std::string> takeWarnings() { return std::exchange(warnings_, {}); }
  void close();
  bool isClosed() const { return closed_; }

 private:
  friend class Application;
  Presentation(Application* app) : app_(app) {}
  void ensureOpen() const;
  void checkSavable(const std::string& fileName) const;

  Application* app_;
  std::shared_ptr<const Deck> deck_;  // source of this presentation's slides
  std::vector<std::shared_ptr<SlideData>> slides_;
  std::string file_;
  std::vector<std::string> warnings_;
  bool closed_ = false;
};

class Application {
 public:
  // An Application on `shared` (the session of another Application, so
  // that slides copied through one are pasted through the other), or on a
  // session of its own when none is given.
  explicit Application(std::shared_ptr<Session> shared = nullptr);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  const std::shared_ptr<Session>& session() const { return session_; }
  void setVisible(bool v) { visible_ = v; }
  bool visible() const { return visible_; }
  // Presentations.Open: opens the file and makes it the active presentation.
  Presentation& open(const std::string& fileName);
  // Presentations.Add: a new empty presentation, made active.
  Presentation& add();
  Presentation& activePresentation();
  std::size_t presentationCount() const;
  void quit();
  // The pieces that the presentations saved by this application belong to:
  // their links to one another's slides are kept. None by default.
  void setSiblingPieces(std::shared_ptr<const SiblingPieces> siblings) { siblings_ = std::move(siblings); }

 private:
  friend class Presentation;
  void forget(Presentation* p);
  std::shared_ptr<Session> session_;
  std::vector<std::unique_ptr<Presentation>> presentations_;
  std::shared_ptr<const SiblingPieces> siblings_;
  bool visible_ = false;
  bool quit_ = false;
};

}  // namespace orvanta::engine
