#pragma once
// One slide of a presentation, as the cutter copies and dresses it.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "fill.h"

namespace orvanta::engine {

class Deck;
class SlideData;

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

}  // namespace orvanta::engine
