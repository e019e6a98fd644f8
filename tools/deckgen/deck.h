#pragma once
// What a generated deck consists of, independent of how it is written out.
// Benchmark decks and the shipped samples are both described with these
// types; package.cpp turns them into a .pptx.

#include <cstdint>
#include <string>
#include <vector>

namespace orvanta::deckgen {

// Order matters: --layouts N keeps the first N, so the six most common
// layouts come first.
enum class LayoutKind {
  Title,
  TitleContent,
  SectionHeader,
  TwoContent,
  TitleOnly,
  Blank,
  Comparison,
  ContentCaption,
  PictureCaption,
  VerticalText,
  VerticalTitleText,
};
inline constexpr int kLayoutKindCount = 11;

struct Paragraph {
  std::string text;
  int level = 0;
  bool bold = false;
};

struct Table {
  std::vector<std::vector<std::string>> rows;  // first row is the header
};

// Boxes with arrows between them, drawn with preset shapes.
struct Diagram {
  std::vector<std::string> steps;
};

struct Chart {
  std::string title;
  std::vector<std::string> categories;
  std::vector<std::string> seriesNames;
  std::vector<std::vector<double>> values;  // [series][category]
};

// What fills one placeholder of a layout.
struct Content {
  enum class Kind { None, Text, Picture, Table, Diagram, Chart } kind = Kind::None;
  std::vector<Paragraph> paragraphs;
  int picture = -1;
  Table table;
  Diagram diagram;
  Chart chart;

  static Content text(std::vector<Paragraph> p) {
    Content c;
    c.kind = Kind::Text;
    c.paragraphs = std::move(p);
    return c;
  }
  static Content image(int index) {
    Content c;
    c.kind = Kind::Picture;
    c.picture = index;
    return c;
  }
};

struct Background {
  enum class Kind { Inherit, Solid, Gradient, Pattern, Picture } kind = Kind::Inherit;
  std::string color1 = "FFFFFF";
  std::string color2 = "000000";
  std::string pattern = "dkDnDiag";
  int gradientAngle = 45;  // degrees
  int picture = -1;
  // Dark fills swap the colour mapping so text stays readable, the way
  // PowerPoint does it for dark slide backgrounds.
  bool dark = false;
};

struct Slide {
  LayoutKind layout = LayoutKind::TitleContent;
  std::string title;
  // One entry per content placeholder of the layout, in layout order.
  std::vector<Content> fills;
  Background background;
  std::string notes;  // empty: the slide gets no notes page
  bool slideNumber = true;
  std::string footer;
  bool hidden = false;
};

struct Picture {
  enum class Style { Photo, Diagram, Logo } style = Style::Photo;
  bool jpeg = true;
  int width = 1600;
  int height = 900;
  std::uint32_t seed = 1;
  std::string label;
  std::string description;
};

struct Theme {
  std::string name = "Orvanta";
  std::string dk2 = "1F2A44";
  std::string lt2 = "E8ECF2";
  std::string accents[6] = {"2F6FDE", "F28C28", "2EAD6B", "C0392B", "8E44AD", "16A0B5"};
  std::string hlink = "0563C1";
  std::string folHlink = "954F72";
  std::string majorFont = "DejaVu Sans";
  std::string minorFont = "DejaVu Sans";
};

struct Deck {
  std::string title;
  std::string author = "Orvanta";
  Theme theme;
  std::vector<LayoutKind> layouts;  // the master's layouts, in order
  std::vector<Picture> pictures;
  bool masterLogo = true;  // a small picture on the master, as company templates have
  std::vector<Slide> slides;
};

}  // namespace orvanta::deckgen
