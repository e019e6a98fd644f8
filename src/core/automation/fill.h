#pragma once
// A slide's background fill, with Office's fill enumerations and the colour
// value its colours are.

#include <memory>
#include <string>
#include <utility>

namespace orvanta::engine {

class SlideData;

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

}  // namespace orvanta::engine
