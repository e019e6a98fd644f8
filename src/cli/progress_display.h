#pragma once
// The one-line progress display of orvanta-split on a terminal: redrawn in
// place with a carriage return, a few times a second at most, and wiped
// before anything else is written and at the end, so that what stays on the
// screen is exactly what the program prints without it.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta::cli {

struct ProgressCounts {
  int decksDone = 0;
  int deckCount = 0;
  int slidesCut = 0;
  int piecesWritten = 0;
  // The deck being cut when there is one to name (not under -j): its file
  // name, the slide reached of its slides, and whether LibreOffice is
  // converting it.
  std::string deck;
  int deckSlide = 0;
  int deckSlides = 0;
  bool converting = false;
};

class ProgressDisplay {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Writer = std::function<void(std::string_view)>;
  // Columns of the terminal; 0 when unknown.
  using Width = std::function<int()>;

  // Redraws happen at most this often; a terminal flickers and a slow one
  // (a serial line, a remote session) falls behind when the cut outpaces it.
  static constexpr std::chrono::milliseconds kRedrawInterval{250};

  ProgressDisplay(Writer write, Width width, Clock clock);
  // The display on standard error, when one belongs there: standard error
  // is a terminal and the user did not ask for quiet. Scripts and CI, whose
  // standard error is a file or a pipe, read the same output as ever.
  static std::optional<ProgressDisplay> onStandardError(bool quiet);

  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;
  ProgressDisplay(ProgressDisplay&&) = default;

  // Draws the counts unless the last drawing is too recent.
  void update(const ProgressCounts& counts);
  // Wipes the line; the next update that is due draws it again.
  void clear();

  // The text of the line, e.g. "[40%, 0:10 left] 1 of 3 decks done,
  // Deck.pptx: slide 42 of 200, 42 slides cut, 14 pieces written, 0:07", or
  // "..., Deck.ppt: being converted, ..." while LibreOffice converts it. On a
  // narrow terminal the line is cut at its last column rather than wrapped.
  static std::string describe(const ProgressCounts& counts, std::chrono::seconds elapsed);
  // How much of the run is done, 0 to 1: the decks done and the share of
  // its slides the deck being cut has taken.
  static double fractionDone(const ProgressCounts& counts);

 private:
  Writer write_;
  Width width_;
  Clock clock_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDrawn_;
  bool everDrawn_ = false;
  std::size_t shown_ = 0;  // characters on the line now
};

}  // namespace orvanta::cli
