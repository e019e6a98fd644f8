// Names made safe for a terminal: control characters and bytes that are
// not UTF-8 escaped, the rest of the text as it is.

#include <gtest/gtest.h>

#include "terminal_text.h"

using orvanta::cli::Printable;

namespace {

TEST(Printable, escapesControlsAndBrokenBytesAndKeepsEveryScript) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"Deck 1.pptx", "Deck 1.pptx"},
      {"Präsentation ▶ 日本語 🎉.pptx", "Präsentation ▶ 日本語 🎉.pptx"},
      {"tab\tesc\x1b[31mRED.pptx", "tab\\tesc\\x1b[31mRED.pptx"},
      {"a\nb\rc", "a\\nb\\rc"},
      {std::string("nul\0bell\a", 9), "nul\\x00bell\\x07"},
      {"del\x7f", "del\\x7f"},
      {"c1\xc2\x85\xc2\x9b"
       "end",
       "c1\\u0085\\u009bend"},  // NEL and CSI in their UTF-8 form
      {"latin1 \xe9t\xe9", "latin1 \\xe9t\\xe9"},
      {"cut \xe2\x82", "cut \\xe2\\x82"},            // a sequence broken off
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},  // "/" spelt in two bytes
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {"beyond \xf4\x90\x80\x80", "beyond \\xf4\\x90\\x80\\x80"},
      {"back\\slash", "back\\slash"},
  };
  for (const Case& c : cases) EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
}

TEST(Printable, keepsLineBreaksBetweenLinesWhenAsked) {
  EXPECT_EQ(Printable("first \x1b[2J\nsecond\ttab\n", true), "first \\x1b[2J\nsecond\\ttab\n");
  EXPECT_EQ(Printable("first\nsecond", false), "first\\nsecond");
}

}  // namespace
