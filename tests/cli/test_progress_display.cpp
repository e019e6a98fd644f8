// The progress line's mechanics, with a clock and a terminal width the test
// sets: how often it is redrawn, that it never wraps, and that wiping it
// leaves the screen line as it was.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "progress_display.h"

using orvanta::cli::ProgressCounts;
using orvanta::cli::ProgressDisplay;
using namespace std::chrono_literals;

namespace {

// One line of a terminal: a carriage return goes back to the first column,
// other characters overwrite what is under the cursor.
struct ScreenLine {
  std::string text;
  size_t column = 0;
  void feed(const std::string& bytes) {
    for (char c : bytes) {
      if (c == '\r') {
        column = 0;
        continue;
      }
      if (column < text.size()) {
        text[column] = c;
      } else {
        text += c;
      }
      ++column;
    }
  }
  std::string visible() const { return text.substr(0, text.find_last_not_of(' ') + 1); }
};

struct Harness {
  std::chrono::steady_clock::time_point now{};
  int columns = 80;
  std::vector<std::string> writes;
  ScreenLine screen;
  ProgressDisplay display{[this](std::string_view text) {
                            writes.emplace_back(text);
                            screen.feed(std::string(text));
                          },
                          [this] { return columns; }, [this] { return now; }};
};

ProgressCounts counts(int done, int total, int slides, int pieces) {
  ProgressCounts c;
  c.decksDone = done;
  c.deckCount = total;
  c.slidesCut = slides;
  c.piecesWritten = pieces;
  return c;
}

TEST(ProgressDisplay, redrawsAtMostFourTimesASecondWithTheLatestCounts) {
  Harness h;
  h.display.update(counts(0, 3, 0, 0));
  ASSERT_EQ(h.writes.size(), 1u) << "the first update draws at once";
  EXPECT_EQ(h.screen.visible(), "0 of 3 decks done, 0 slides cut, 0 pieces written, 0:00");

  for (int slide = 1; slide <= 20; ++slide) {  // a fast cut: 20 slides within 200 ms
    h.now += 10ms;
    h.display.update(counts(0, 3, slide, slide / 3));
  }
  EXPECT_EQ(h.writes.size(), 1u);

  h.now += ProgressDisplay::kRedrawInterval;
  h.display.update(counts(1, 3, 21, 7));
  ASSERT_EQ(h.writes.size(), 2u);
  EXPECT_EQ(h.screen.visible(), "[33%] 1 of 3 decks done, 21 slides cut, 7 pieces written, 0:00");

  // Over a long run: one drawing per interval, the elapsed time counting up.
  for (int tick = 0; tick < 400; ++tick) {
    h.now += 50ms;
    h.display.update(counts(1, 3, 22, 7));
  }
  EXPECT_EQ(h.writes.size(), 2u + 400u * 50u / 250u);
  EXPECT_EQ(h.screen.visible(), "[33%, 0:40 left] 1 of 3 decks done, 22 slides cut, 7 pieces written, 0:20");
}

TEST(ProgressDisplay, wipingLeavesABlankLineAndTheNextDueUpdateDrawsAgain) {
  Harness h;
  h.display.clear();
  EXPECT_TRUE(h.writes.empty()) << "nothing shown, nothing to wipe";

  h.display.update(counts(0, 12, 1, 1));
  h.display.clear();
  EXPECT_EQ(h.screen.visible(), "");
  EXPECT_EQ(h.screen.column, 0u) << "what follows starts in the first column";
  const size_t afterClear = h.writes.size();
  h.display.clear();
  EXPECT_EQ(h.writes.size(), afterClear) << "a second wipe writes nothing";

  h.now += ProgressDisplay::kRedrawInterval;
  h.display.update(counts(1, 12, 1, 1));
  EXPECT_EQ(h.screen.visible(), "[8%] 1 of 12 decks done, 1 slide cut, 1 piece written, 0:00");
}

TEST(ProgressDisplay, aShorterLineCoversTheLongerOneAndNoLineReachesTheLastColumn) {
  Harness h;
  h.display.update(counts(0, 100, 12345, 4115));
  const std::string longer = h.screen.visible();
  h.now += 1s;
  h.display.update(counts(0, 100, 0, 0));
  EXPECT_EQ(h.screen.visible(), "0 of 100 decks done, 0 slides cut, 0 pieces written, 0:01") << "after " << longer;

  for (int columns : {30, 12, 2}) {
    SCOPED_TRACE(columns);
    h.columns = columns;
    h.now += 1s;
    h.display.update(counts(5, 100, 12345, 4115));
    EXPECT_EQ(h.writes.back().size(), 1u + static_cast<size_t>(columns) - 1) << h.writes.back();
    EXPECT_EQ(h.writes.back()[0], '\r');
  }
}

TEST(ProgressDisplay, theDeckBeingCutIsNamedWithItsSlideOrItsConversion) {
  ProgressCounts c = counts(1, 3, 42, 14);
  c.deck = "Deck.pptx";
  c.deckSlide = 42;
  c.deckSlides = 200;
  EXPECT_EQ(ProgressDisplay::describe(c, 7s),
            "[40%, 0:10 left] 1 of 3 decks done, Deck.pptx: slide 42 of 200, 42 slides cut, 14 pieces written, 0:07");
  c.converting = true;
  EXPECT_EQ(ProgressDisplay::describe(c, 7s),
            "[40%, 0:10 left] 1 of 3 decks done, Deck.pptx: being converted, 42 slides cut, 14 pieces written, 0:07");
  // Not yet at its first slide: nothing to say of the deck.
  c.converting = false;
  c.deckSlides = 0;
  EXPECT_EQ(ProgressDisplay::describe(c, 7s),
            "[33%, 0:14 left] 1 of 3 decks done, 42 slides cut, 14 pieces written, 0:07");
}

TEST(ProgressDisplay, theShareDoneAndTheTimeLeftLeadTheLineOnceThereIsSome) {
  struct Case {
    int decksDone, deckCount, deckSlide, deckSlides;
    std::chrono::seconds elapsed;
    const char* lead;  // what comes before "N of M decks done"
  };
  const Case cases[] = {
      {0, 1, 0, 0, 5s, ""},  // reading the deck: nothing to go by yet
      {0, 1, 500, 2000, 10s, "[25%, 0:30 left] "},
      {0, 4, 1000, 1000, 60s, "[25%, 3:00 left] "},  // one deck of four cut
      {3, 4, 1, 2, 70s, "[87%, 0:10 left] "},
      {2, 2, 0, 0, 9s, "[100%] "},  // done: no time left to tell
      {0, 2, 3, 9, 0s, "[16%] "},   // within the first second: no pace yet
      {1, 2, 9, 3, 4s, "[100%] "},  // a deck's count below its slide is taken as done
  };
  for (const Case& c : cases) {
    ProgressCounts counts;
    counts.decksDone = c.decksDone;
    counts.deckCount = c.deckCount;
    if (c.deckSlides > 0) counts.deck = "D.pptx";
    counts.deckSlide = c.deckSlide;
    counts.deckSlides = c.deckSlides;
    const std::string line = ProgressDisplay::describe(counts, c.elapsed);
    EXPECT_EQ(line.substr(0, line.find(std::to_string(c.decksDone) + " of ")), c.lead) << line;
  }
}

TEST(ProgressDisplay, elapsedTimeReadsAsMinutesAndSecondsThenHours) {
  const ProgressCounts c = counts(2, 5, 40, 14);
  EXPECT_EQ(ProgressDisplay::describe(c, 0s), "[40%] 2 of 5 decks done, 40 slides cut, 14 pieces written, 0:00");
  auto clock = [&](std::chrono::seconds elapsed) {
    const std::string line = ProgressDisplay::describe(c, elapsed);
    return line.substr(line.rfind(' ') + 1);
  };
  EXPECT_EQ(clock(59s), "0:59");
  EXPECT_EQ(clock(61s), "1:01");
  EXPECT_EQ(clock(3599s), "59:59");
  EXPECT_EQ(clock(3600s + 62s), "1:01:02");
  EXPECT_EQ(clock(100h), "100:00:00");
}

}  // namespace
