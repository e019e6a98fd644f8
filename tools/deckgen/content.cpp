/*
 * Generates deck descriptions with made-up content: Writer draws sentences, bullets, tables, step
 * diagrams, two-series charts and colours from fixed word lists with a seeded std::mt19937.
 * benchmarkDeck builds any number of slides, choosing layouts, bodies, backgrounds, notes and
 * hidden slides from one seed; tourDeck, reviewDeck and albumDeck lay out three fixed samples
 * whose titles and notes say where each slide lands once the deck is split. Each random value is
 * drawn from the same generator in order, so adding, removing or reordering a draw changes every
 * later slide for that seed.
 */
#include "content.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>

namespace orvanta::deckgen {
namespace {

using Kind = LayoutKind;

// Topics for slide titles, section names and picture descriptions.
constexpr std::array kTopics = {
    "Quarterly revenue review",
    "Customer onboarding",
    "Roadmap for the next release",
    "Hiring plan",
    "Cloud migration",
    "Support ticket trends",
    "Market research findings",
    "Budget overview",
    "Risk register",
    "Team retrospective",
    "Pricing experiments",
    "Partner programme",
    "Security audit results",
    "Product analytics",
    "Supply chain update",
    "Training schedule",
    "Office relocation",
    "Sustainability goals",
    "Data platform",
    "Field sales playbook",
    "Mobile app adoption",
    "Quality metrics",
    "Vendor consolidation",
    "Community events",
};
// Sentence parts that sentence joins as subject, verb, percentage and tail.
constexpr std::array kSubjects = {
    "Revenue",           "Churn",           "Support volume",  "The beta cohort",    "Our EMEA team",
    "Average deal size", "Release cadence", "Cloud spend",     "Net promoter score", "Onboarding time",
    "Open positions",    "Test coverage",   "Warehouse stock", "Trial conversions",
};
constexpr std::array kVerbs = {"grew by", "fell by",   "held steady at", "improved by", "is forecast to rise by",
                               "reached", "slipped by"};
constexpr std::array kTails = {
    "compared with last quarter", "after the pricing change",
    "in the pilot regions",       "ahead of plan",
    "despite the holiday season", "since the new process started",
    "across all product lines",   "in the two largest accounts",
};
// Process steps; diagram takes a run of consecutive steps that wraps past the end.
constexpr std::array kSteps = {"Plan", "Build", "Test", "Launch", "Measure", "Learn", "Decide", "Ship"};
// Pattern fill names for pattern backgrounds.
constexpr std::array kPatterns = {"dkDnDiag",  "smGrid", "dotGrid", "wave",   "diagBrick",
                                  "horzBrick", "pct20",  "weave",   "zigZag", "sphere"};
// Header row for tables: one name column and four quarter columns.
constexpr std::array kHeaders = {"Region", "Q1", "Q2", "Q3", "Q4"};
// Row names for tables, reused after six rows.
constexpr std::array kRegions = {"North", "South", "East", "West", "Central", "Online"};

// Draws all random content from one std::mt19937, so equal seeds give equal draws with the same
// standard library.
class Writer {
 public:
  explicit Writer(std::uint32_t seed) : rng_(seed) {}

  // Uniform in 0 to n - 1; n must be at least 1, because n = 0 gives a range of 0 to -1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  double chance() { return std::uniform_real_distribution<double>(0, 1)(rng_); }
  template <typename A>
  std::string any(const A& a) {
    // Uniform pick from any indexable list.
    return a[size_t(pick(int(a.size())))];
  }

  std::string sentence() {
    // The percentage is 2 to 39, for example "Churn fell by 12% ahead of plan".
    return any(kSubjects) + " " + any(kVerbs) + " " + std::to_string(2 + pick(38)) + "% " + any(kTails);
  }
  // count top-level bullets, each followed with a chance of 0.3 by an indented tail, so the result
  // holds count to 2 × count paragraphs.
  std::vector<Paragraph> bullets(int count) {
    std::vector<Paragraph> out;
    for (int i = 0; i < count; ++i) {
      out.push_back({sentence(), 0, false});
      if (chance() < 0.3) out.push_back({any(kTails), 1, false});
    }
    return out;
  }
  // A header row plus rows data rows; names cycle through the regions, so row 7 is North again,
  // and each value is 40k to 199k.
  Table table(int rows) {
    Table t;
    t.rows.push_back({kHeaders.begin(), kHeaders.end()});
    for (int r = 0; r < rows; ++r) {
      std::vector<std::string> row{kRegions[size_t(r) % kRegions.size()]};
      for (int c = 1; c < int(kHeaders.size()); ++c) row.push_back(std::to_string(40 + pick(160)) + "k");
      t.rows.push_back(row);
    }
    return t;
  }
  // Three to five steps starting anywhere; start 6 with four steps gives Decide, Ship, Plan,
  // Build.
  Diagram diagram() {
    Diagram d;
    const int k = 3 + pick(3);
    const int start = pick(int(kSteps.size()));
    for (int i = 0; i < k; ++i) d.steps.push_back(kSteps[size_t(start + i) % kSteps.size()]);
    return d;
  }
  // Two series over four quarters; each value is 20 to 99 plus tenths up to 0.9, for example 20 +
  // 37 + 0.4 = 57.4.
  Chart chart(const std::string& title) {
    Chart c;
    c.title = title;
    c.categories = {"Q1", "Q2", "Q3", "Q4"};
    c.seriesNames = {"This year", "Last year"};
    for (int s = 0; s < 2; ++s) {
      c.values.emplace_back();
      for (int k = 0; k < 4; ++k) c.values.back().push_back(20 + pick(80) + pick(10) / 10.0);
    }
    return c;
  }
  // Six hex digits, each channel 200 to 250 for light colours or 20 to 90 for dark ones; the
  // buffer holds the six characters and the terminator.
  std::string colour(bool dark) {
    std::uniform_int_distribution<int> d(dark ? 20 : 200, dark ? 90 : 250);
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", d(rng_), d(rng_), d(rng_));
    return buf;
  }

 private:
  std::mt19937 rng_;
};

// Wraps a table as slide content.
Content table(Table t) {
  Content c;
  c.kind = Content::Kind::Table;
  c.table = std::move(t);
  return c;
}
Content diagram(Diagram d) {
  Content c;
  c.kind = Content::Kind::Diagram;
  c.diagram = std::move(d);
  return c;
}
Content chart(Chart ch) {
  Content c;
  c.kind = Content::Kind::Chart;
  c.chart = std::move(ch);
  return c;
}
// A single top-level paragraph.
Content text(std::string line) { return Content::text({{std::move(line), 0, false}}); }
// One top-level paragraph per string.
Content lines(std::initializer_list<const char*> ls) {
  std::vector<Paragraph> p;
  for (const char* l : ls) p.push_back({l, 0, false});
  return Content::text(std::move(p));
}

// Each picture gets its own seed, seed × 1000 + i + 1, so pictures stay distinct within a deck and
// across seeds while count stays below 1000.
std::vector<Picture> makePictures(int count, std::uint32_t seed, const std::string& prefix) {
  constexpr std::array<std::array<int, 2>, 5> kSizes{
      {{1600, 900}, {1280, 960}, {1920, 1080}, {1200, 1200}, {1440, 900}}};
  std::vector<Picture> out;
  for (int i = 0; i < count; ++i) {
    Picture p;
    p.seed = seed * 1000u + std::uint32_t(i) + 1;
    // Roughly one in four is a flat-colour diagram kept as PNG, as decks
    // mix photos with charts pasted from elsewhere.
    if (i % 4 == 3) {
      p.style = Picture::Style::Diagram;
      p.jpeg = false;
      p.width = 1200;
      p.height = 800;
    } else {
      // The other pictures cycle through the five sizes by index.
      p.width = kSizes[size_t(i) % kSizes.size()][0];
      p.height = kSizes[size_t(i) % kSizes.size()][1];
    }
    p.label = prefix + " " + std::to_string(i + 1);
    // Descriptions cycle through the topics by index.
    p.description = kTopics[size_t(i) % kTopics.size()];
    out.push_back(p);
  }
  return out;
}

// Whether the deck offers layout k.
bool has(const Deck& d, Kind k) { return std::find(d.layouts.begin(), d.layouts.end(), k) != d.layouts.end(); }

// ----------------------------------------------------------- benchmark ---

}  // namespace

// Slide 1 is a title slide, and every twelfth slide from the second on is a section header, when
// the deck has those layouts; the others take a random content layout.
Deck benchmarkDeck(const BenchmarkOptions& o) {
  Writer w(o.seed);
  Deck deck;
  deck.title = "Benchmark deck (" + std::to_string(o.slides) + " slides)";
  deck.theme.name = "Orvanta Benchmark";
  // Takes the first layouts kinds in enum order, clamped to 1 up to kLayoutKindCount.
  for (int i = 0; i < std::clamp(o.layouts, 1, kLayoutKindCount); ++i) deck.layouts.push_back(Kind(i));
  // A negative picture count is treated as none.
  deck.pictures = makePictures(std::max(0, o.pictures), o.seed, "Picture");

  std::vector<Kind> contentKinds;
  for (Kind k : deck.layouts)
    if (k != Kind::Title && k != Kind::SectionHeader) contentKinds.push_back(k);
  // If only title-like layouts remain, for example with layouts = 1, those are used for content
  // slides too.
  if (contentKinds.empty()) contentKinds = deck.layouts;

  const int pictures = int(deck.pictures.size());
  int nextPicture = 0;
  // Hands out pictures round-robin; with no pictures it falls back to three bullets, so slides
  // never point at a missing picture.
  auto picture = [&]() -> Content {
    if (pictures == 0) return Content::text(w.bullets(3));
    return Content::image(nextPicture++ % pictures);
  };
  // Picture backgrounds want a photo, not a flat diagram.
  auto photo = [&]() -> int {
    for (int tries = 0; tries < pictures; ++tries) {
      const int k = nextPicture++ % pictures;
      if (deck.pictures[size_t(k)].style == Picture::Style::Photo) return k;
    }
    return nextPicture++ % pictures;
  };
  // Body mix: 42% bullets, 30% picture, 14% table, 10% diagram, 4% chart.
  auto body = [&]() -> Content {
    const double r = w.chance();
    if (r < 0.42) return Content::text(w.bullets(3 + w.pick(3)));
    if (r < 0.72) return picture();
    if (r < 0.86) return table(w.table(3 + w.pick(4)));
    if (r < 0.96) return diagram(w.diagram());
    return chart(w.chart("Quarterly figures"));
  };

  const int total = o.slides;
  int section = 0;
  for (int i = 1; i <= total; ++i) {
    Slide s;
    // A topic is drawn for every slide, even the title slide that does not use it.
    const std::string topic = w.any(kTopics);
    const std::string numbered = "Slide " + std::to_string(i) + " of " + std::to_string(total);
    if (i == 1 && has(deck, Kind::Title)) {
      s.layout = Kind::Title;
      s.title = deck.title;
      s.fills = {Content::text(
          {{numbered, 0, false}, {"Generated by orvanta-deckgen, seed " + std::to_string(o.seed), 0, false}})};
      s.slideNumber = false;
    } else if (i % 12 == 2 && has(deck, Kind::SectionHeader)) {
      s.layout = Kind::SectionHeader;
      s.title = "Section " + std::to_string(++section) + ": " + topic;
      s.fills = {text(numbered)};
    } else {
      s.layout = contentKinds[size_t(w.pick(int(contentKinds.size())))];
      s.title = numbered + " \xE2\x80\x93 " + topic;
      switch (s.layout) {
        // Reachable only when contentKinds fell back to the title-like layouts.
        case Kind::Title:
          s.fills = {text(w.sentence())};
          break;
        case Kind::SectionHeader:
          s.fills = {text(numbered)};
          break;
        case Kind::TitleContent:
          s.fills = {body()};
          break;
        case Kind::TwoContent:
          // Half a slide is too narrow for a process diagram or a chart.
          s.fills = {Content::text(w.bullets(3)), w.chance() < 0.7 ? picture() : table(w.table(4))};
          break;
        case Kind::TitleOnly:
          s.fills = {w.chance() < 0.5 ? diagram(w.diagram()) : picture()};
          break;
        // Blank slides show no title.
        case Kind::Blank:
          s.title.clear();
          s.fills = {w.chance() < 0.75 ? picture() : diagram(w.diagram())};
          break;
        case Kind::Comparison:
          // Four fills for the layout: a heading and body for each side.
          s.fills = {text("Before"), Content::text(w.bullets(2)), text("After"),
                     w.chance() < 0.5 ? picture() : Content::text(w.bullets(2))};
          break;
        case Kind::ContentCaption:
          s.fills = {w.chance() < 0.6 ? picture() : table(w.table(4)), text(w.sentence())};
          break;
        case Kind::PictureCaption:
          s.fills = {picture(), text(w.sentence())};
          break;
        case Kind::VerticalText:
        case Kind::VerticalTitleText:
          s.fills = {Content::text(w.bullets(3))};
          break;
      }
    }
    // Every tenth slide, from the fifth on, brings its own background, cycling
    // through the four kinds of fill.
    if (i % 10 == 5) {
      Background& bg = s.background;
      switch ((i / 10) % 4) {
        case 0:
          bg.kind = Background::Kind::Solid;
          bg.color1 = w.colour(false);
          break;
        case 1:
          bg.kind = Background::Kind::Gradient;
          bg.color1 = w.colour(false);
          bg.color2 = w.colour(false);
          // Angle of 0 to 315 degrees in steps of 45.
          bg.gradientAngle = 45 * w.pick(8);
          break;
        case 2:
          bg.kind = Background::Kind::Pattern;
          bg.pattern = w.any(kPatterns);
          bg.color1 = w.colour(false);
          bg.color2 = "FFFFFF";
          break;
        default:
          // Without pictures a dark solid fill takes the place of a picture.
          if (pictures > 0) {
            bg.kind = Background::Kind::Picture;
            bg.picture = photo();
            bg.dark = true;
          } else {
            bg.kind = Background::Kind::Solid;
            bg.color1 = w.colour(true);
            bg.dark = true;
          }
      }
    }
    // About six slides in ten get two-sentence notes.
    if (w.chance() < 0.6)
      s.notes = "Notes for slide " + std::to_string(i) + ": " + w.sentence() + ".\n" + w.sentence() + ".";
    // Only decks of 100 slides or more hide slides: numbers 60, 160, 260 and so on.
    s.hidden = total >= 100 && i % 100 == 60;
    deck.slides.push_back(std::move(s));
  }
  return deck;
}

// -------------------------------------------------------------- samples ---

namespace {

// Which output file and position a slide lands in when a deck is cut into
// files of `size` slides: the notes say it, so a user can check the output.
std::string splitHint(int slide, int size) {
  // Slide and position count from 1 and size must be above 0; slide 13 split every 6 gives file 3,
  // slide 1.
  const int file = (slide - 1) / size + 1, pos = (slide - 1) % size + 1;
  return "Split every " + std::to_string(size) + " slides, this becomes slide " + std::to_string(pos) + " of file " +
         std::to_string(file) + ".";
}

// Twenty-four slides in four sections; kTotal must equal the number of add calls, because titles
// and notes print "of 24".
Deck tourDeck() {
  constexpr int kTotal = 24;
  // The seed only drives the table and chart values.
  Writer w(24);
  Deck d;
  d.title = "Orvanta Tour";
  d.theme.name = "Orvanta Harbor";
  d.layouts = {Kind::Title, Kind::TitleContent, Kind::SectionHeader,  Kind::TwoContent,    Kind::TitleOnly,
               Kind::Blank, Kind::Comparison,   Kind::ContentCaption, Kind::PictureCaption};
  // Pictures 3 and 7 are PNG diagrams; the picture background below uses 6, which is not one of
  // them.
  d.pictures = makePictures(10, 24, "Photo");

  auto bg = [](Background::Kind k, std::string c1, std::string c2 = "FFFFFF", bool dark = false) {
    Background b;
    b.kind = k;
    b.color1 = std::move(c1);
    b.color2 = std::move(c2);
    b.dark = dark;
    return b;
  };
  // Numbers each slide by its position when added, and writes notes giving its place when split
  // every 6 and every 10.
  auto add = [&](Kind layout, const std::string& heading, std::vector<Content> fills, Background b = {}) {
    const int n = int(d.slides.size()) + 1;
    Slide s;
    s.layout = layout;
    const std::string tag = "Slide " + std::to_string(n) + " of " + std::to_string(kTotal);
    s.title = layout == Kind::Blank ? std::string() : tag + ": " + heading;
    s.fills = std::move(fills);
    s.background = std::move(b);
    s.footer = "Orvanta Tour";
    s.notes = "Speaker notes for " + tag + " (" + heading + ").\n" + splitHint(n, 6) + "\n" + splitHint(n, 10);
    d.slides.push_back(std::move(s));
  };

  // The title slide's heading is replaced right after add, and it shows no slide number.
  add(Kind::Title, "Welcome",
      {lines({"A sample deck to split", "Every slide says where it sits, so the new decks are easy to check"})});
  d.slides.back().title = "Orvanta Tour\nSlide 1 of 24";
  d.slides.back().slideNumber = false;
  add(Kind::TitleContent, "How to use this deck",
      {Content::text({{"Each title says which slide it is, like \"Slide 2 of 24\"", 0, false},
                      {"Split every 6 slides: you get 4 decks of 6 slides", 0, false},
                      {"Split every 10 slides: 10 + 10 + 4", 1, false},
                      {"Every new deck keeps its layouts, pictures, backgrounds and notes", 0, false},
                      {"Open the notes pane: each slide tells you where it will land", 0, false}})});
  // Built by an immediately called lambda because the gradient needs its angle and dark flag set.
  add(Kind::SectionHeader, "Section 1 \xE2\x80\x93 Layouts", {text("Slides 3 to 8 use a different layout each")}, [] {
    Background b;
    b.kind = Background::Kind::Gradient;
    b.color1 = "1F2A44";
    b.color2 = "2F6FDE";
    b.gradientAngle = 90;
    b.dark = true;
    return b;
  }());
  add(Kind::TwoContent, "Two Content layout",
      {lines({"Text on the left", "A picture on the right", "Both come from the layout's placeholders"}),
       Content::image(0)});
  add(Kind::Comparison, "Comparison layout",
      {text("One big deck"), lines({"24 slides", "Hard to mail", "Everyone gets everything"}),
       text("Several small decks"), lines({"6 slides each", "Easy to share", "Each team gets its share"})});
  add(Kind::ContentCaption, "Content with Caption", {Content::image(1), text("A picture with a caption beside it.")});
  add(Kind::PictureCaption, "Picture with Caption",
      {Content::image(2), text("The picture fills the layout's picture placeholder.")});
  add(Kind::TitleOnly, "Title Only layout with shapes", {diagram({{"Open", "Choose size", "Split", "Review"}})});
  add(Kind::SectionHeader, "Section 2 \xE2\x80\x93 Backgrounds",
      {text("Slides 9 to 14 each carry their own background")}, bg(Background::Kind::Solid, "FCE9D2"));
  add(Kind::TitleContent, "Solid background",
      {lines({"This slide has its own solid fill", "The master's white background is overridden here"})},
      bg(Background::Kind::Solid, "E3F1E8"));
  {
    Background g = bg(Background::Kind::Gradient, "FFF6D6", "F9C9A4");
    g.gradientAngle = 45;
    add(Kind::TitleContent, "Gradient background",
        {lines({"A two-stop linear gradient", "It must survive the split unchanged"})}, g);
  }
  {
    Background p = bg(Background::Kind::Pattern, "C9D6EA", "FFFFFF");
    p.pattern = "smGrid";
    add(Kind::TitleContent, "Pattern background",
        {lines({"A small-grid pattern fill", "Foreground and background colours"})}, p);
  }
  {
    Background b;
    b.kind = Background::Kind::Picture;
    b.picture = 6;
    b.dark = true;
    add(Kind::TitleOnly, "Picture background", {text("The whole slide is filled with a picture")}, b);
  }
  // The Blank layout gets no title from add, but its notes still name the heading.
  add(Kind::Blank, "Blank layout", {Content::image(4)});
  add(Kind::SectionHeader, "Section 3 \xE2\x80\x93 Tables and charts", {text("Slides 15 to 20")},
      bg(Background::Kind::Solid, "E8ECF2"));
  add(Kind::TitleContent, "A simple table", {table(w.table(5))});
  add(Kind::TitleContent, "A chart with its data", {chart(w.chart("Sales by quarter"))});
  add(Kind::TwoContent, "Table and text",
      {table(w.table(4)), lines({"Tables are drawn from text", "Their cells keep their fills"})});
  add(Kind::TitleContent, "Bullets at several levels",
      {Content::text({{"First level", 0, false},
                      {"Second level", 1, false},
                      {"Third level", 2, false},
                      {"Back to the first level", 0, false},
                      {"Another second level", 1, false}})});
  add(Kind::TitleOnly, "A process drawn with shapes", {diagram({{"Plan", "Cut", "Check"}})});
  add(Kind::SectionHeader, "Section 4 \xE2\x80\x93 Wrapping up", {text("Slides 21 to 24")}, [] {
    Background b;
    b.kind = Background::Kind::Pattern;
    b.pattern = "ltUpDiag";
    b.color1 = "D5DBE5";
    b.color2 = "FFFFFF";
    return b;
  }());
  add(Kind::TitleContent, "What each new deck keeps",
      {lines({"Slide layouts and the master, with its logo", "Pictures, used once or many times",
              "Slide backgrounds of every kind", "Speaker notes", "Tables and charts"})});
  // Picture 0 is also shown on slide 4, so one picture serves two slides.
  add(Kind::TwoContent, "Pictures shared between slides", {Content::image(0), Content::image(5)});
  // The closing title slide's title is replaced right after add.
  add(Kind::Title, "The end", {text("Thank you for trying Orvanta")});
  d.slides.back().title = "Slide 24 of 24\nThe end";
  return d;
}

// Twelve slides in four groups of three; notes give the place for a split every 4, and three
// slides have no notes.
Deck reviewDeck() {
  constexpr int kTotal = 12;
  Writer w(12);
  Deck d;
  d.title = "Quarterly Review";
  d.theme.name = "Orvanta Meadow";
  // Only some theme colours and the heading font are set here.
  d.theme.dk2 = "1E3B2F";
  d.theme.lt2 = "EEF4EC";
  d.theme.accents[0] = "2E8B57";
  d.theme.accents[1] = "E0A526";
  d.theme.accents[2] = "3A7CA5";
  d.theme.accents[3] = "B5473A";
  d.theme.majorFont = "DejaVu Serif";
  d.layouts = {Kind::Title, Kind::TitleContent, Kind::SectionHeader, Kind::TwoContent, Kind::TitleOnly, Kind::Blank};
  d.pictures = makePictures(5, 12, "Figure");
  // Slides with notes draw a sentence from w, so switching notes on or off changes the later table
  // and chart values.
  auto add = [&](Kind layout, const std::string& heading, std::vector<Content> fills, bool notes) {
    const int n = int(d.slides.size()) + 1;
    Slide s;
    s.layout = layout;
    s.title = "Slide " + std::to_string(n) + " of " + std::to_string(kTotal) + ": " + heading;
    s.fills = std::move(fills);
    if (notes)
      s.notes = "Talking points for slide " + std::to_string(n) + ".\n" + w.sentence() + ".\n" + splitHint(n, 4);
    d.slides.push_back(std::move(s));
  };
  add(Kind::Title, "Quarterly Review", {lines({"Slide 1 of 12", "Four sections of three slides"})}, true);
  d.slides.back().title = "Quarterly Review";
  d.slides.back().slideNumber = false;
  add(Kind::TitleContent, "Highlights", {Content::text(w.bullets(4))}, true);
  add(Kind::TwoContent, "Revenue by region", {table(w.table(5)), Content::image(0)}, false);
  add(Kind::SectionHeader, "Sales", {text("Slides 4 to 6")}, true);
  add(Kind::TitleContent, "Sales by quarter", {chart(w.chart("Sales (k$)"))}, true);
  add(Kind::TwoContent, "Pipeline", {Content::text(w.bullets(3)), Content::image(1)}, false);
  add(Kind::SectionHeader, "Operations", {text("Slides 7 to 9")}, true);
  add(Kind::TitleOnly, "Delivery process", {diagram({{"Order", "Pick", "Pack", "Ship", "Invoice"}})}, true);
  add(Kind::TitleContent, "Costs", {table(w.table(4))}, false);
  {
    // The gradient goes onto the "Costs" slide just added, through back().
    Slide& s = d.slides.back();
    s.background.kind = Background::Kind::Gradient;
    s.background.color1 = "FFFFFF";
    s.background.color2 = "DCEFD9";
    s.background.gradientAngle = 90;
  }
  add(Kind::SectionHeader, "Outlook", {text("Slides 10 to 12")}, true);
  // Picture 3 is one of the PNG diagrams, and its title is cleared right after add.
  add(Kind::Blank, "Chart of the year", {Content::image(3)}, true);
  d.slides.back().title.clear();
  add(Kind::TitleContent, "Next steps", {Content::text(w.bullets(4))}, true);
  return d;
}

// Fifteen slides over twelve photos with no master logo; n % 5 decides each slide after the first:
// 0 takes a picture background, 3 a blank slide with a photo on dark, 4 a pair, any other value a
// picture with caption.
Deck albumDeck() {
  constexpr int kTotal = 15;
  Deck d;
  d.title = "Photo Album";
  d.theme.name = "Orvanta Dusk";
  d.theme.dk2 = "2B2140";
  d.theme.lt2 = "EDE7F6";
  d.theme.accents[0] = "7E57C2";
  d.theme.accents[1] = "FF8A65";
  d.layouts = {Kind::Title, Kind::PictureCaption, Kind::Blank, Kind::TitleOnly, Kind::TwoContent};
  d.masterLogo = false;
  d.pictures = makePictures(12, 15, "Photo");
  // Overrides makePictures' choices so every picture is a 1600 × 1066 JPEG photo, with no
  // diagrams.
  for (auto& p : d.pictures) {
    p.style = Picture::Style::Photo;
    p.jpeg = true;
    p.width = 1600;
    p.height = 1066;
  }
  auto dark = [] {
    Background b;
    b.kind = Background::Kind::Solid;
    b.color1 = "17131F";
    b.dark = true;
    return b;
  };
  for (int n = 1; n <= kTotal; ++n) {
    Slide s;
    const std::string tag = "Slide " + std::to_string(n) + " of " + std::to_string(kTotal);
    s.notes = "Photo notes for " + tag + ".\n" + splitHint(n, 5);
    // Slide 1 is tested first, so it is not taken by the n % 5 == 1 caption case.
    if (n == 1) {
      s.layout = Kind::Title;
      s.title = "Photo Album";
      s.fills = {lines({"Slide 1 of 15", "Fifteen slides, twelve photos"})};
      s.background.kind = Background::Kind::Picture;
      s.background.picture = 0;
      s.background.dark = true;
      s.slideNumber = false;
    } else if (n % 5 == 0) {
      s.layout = Kind::TitleOnly;
      s.title = tag + ": full-slide picture background";
      s.background.kind = Background::Kind::Picture;
      // Slides 5, 10 and 15 use pictures 3, 6 and 9 as backgrounds.
      s.background.picture = (n * 3) % 12;
      s.background.dark = true;
    } else if (n % 5 == 3) {
      s.layout = Kind::Blank;
      s.fills = {Content::image(n % 12)};
      s.background = dark();
    } else if (n % 5 == 4) {
      s.layout = Kind::TwoContent;
      s.title = tag + ": a pair";
      // For slide 4 the pair is pictures 4 and 9; for slide 14 it is 2 and 7.
      s.fills = {Content::image(n % 12), Content::image((n + 5) % 12)};
    } else {
      s.layout = Kind::PictureCaption;
      s.title = tag;
      s.fills = {Content::image(n % 12), text("Picture " + std::to_string(n % 12 + 1) + " of the album.")};
    }
    d.slides.push_back(std::move(s));
  }
  return d;
}

}  // namespace

// Each file name states its deck's slide count, which has to match kTotal in that deck.
std::vector<NamedDeck> sampleDecks() {
  return {{"Orvanta Tour (24 slides).pptx", tourDeck()},
          {"Quarterly Review (12 slides).pptx", reviewDeck()},
          {"Photo Album (15 slides).pptx", albumDeck()}};
}

}  // namespace orvanta::deckgen
