#include "progress_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace orvanta::cli {

ProgressDisplay::ProgressDisplay(Writer write, Width width, Clock clock)
    : write_(std::move(write)), width_(std::move(width)), clock_(std::move(clock)), start_(clock_()) {}

std::optional<ProgressDisplay> ProgressDisplay::onStandardError(bool quiet) {
  if (quiet || isatty(STDERR_FILENO) != 1) return std::nullopt;
  return ProgressDisplay(
      [](std::string_view text) {
        // Unbuffered, like std::cerr, so that the line and the failure
        // messages written through std::cerr stay in order.
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
      },
      [] {
        winsize size{};
        return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? static_cast<int>(size.ws_col) : 0;
      },
      [] { return std::chrono::steady_clock::now(); });
}

namespace {

std::string clockText(long long total) {
  char clock[32];
  if (total >= 3600) {
    std::snprintf(clock, sizeof clock, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(clock, sizeof clock, "%lld:%02lld", total / 60, total % 60);
  }
  return clock;
}

}  // namespace

double ProgressDisplay::fractionDone(const ProgressCounts& counts) {
  if (counts.deckCount <= 0) return 0;
  double deck = 0;
  if (!counts.deck.empty() && counts.deckSlides > 0)
    deck = std::min(1.0, static_cast<double>(counts.deckSlide) / counts.deckSlides);
  return std::min(1.0, (counts.decksDone + deck) / counts.deckCount);
}

std::string ProgressDisplay::describe(const ProgressCounts& counts, std::chrono::seconds elapsed) {
  std::string deck;
  if (!counts.deck.empty() && counts.converting) {
    deck = counts.deck + ": being converted, ";
  } else if (!counts.deck.empty() && counts.deckSlides > 0) {
    deck =
        counts.deck + ": slide " + std::to_string(counts.deckSlide) + " of " + std::to_string(counts.deckSlides) + ", ";
  }
  std::string line = std::to_string(counts.decksDone) + " of " + std::to_string(counts.deckCount) + " decks done, " +
                     deck + std::to_string(counts.slidesCut) + (counts.slidesCut == 1 ? " slide" : " slides") +
                     " cut, " + std::to_string(counts.piecesWritten) +
                     (counts.piecesWritten == 1 ? " piece" : " pieces") + " written, " + clockText(elapsed.count());
  // Nothing done yet says nothing of how long the rest takes: the share
  // and the time left come once there is some, first, where a narrow
  // terminal does not cut them off.
  const double done = fractionDone(counts);
  if (done <= 0) return line;
  std::string share = "[" + std::to_string(static_cast<int>(done * 100)) + "%";
  // The rest at the pace so far; the decks still to come are taken to be
  // like those done.
  if (done < 1 && elapsed.count() > 0)
    share += ", " + clockText(std::llround(elapsed.count() * (1 - done) / done)) + " left";
  line.insert(0, share + "] ");
  return line;
}

void ProgressDisplay::update(const ProgressCounts& counts) {
  const auto now = clock_();
  if (everDrawn_ && now - lastDrawn_ < kRedrawInterval) return;
  everDrawn_ = true;
  lastDrawn_ = now;

  std::string text = describe(counts, std::chrono::duration_cast<std::chrono::seconds>(now - start_));
  // A line that reaches the last column wraps, and the carriage return would
  // then go back to the start of its second half only. Blanks cover what is
  // left of a longer previous line.
  const int columns = width_();
  const size_t room = columns > 1 ? static_cast<size_t>(columns) - 1 : std::string::npos;
  text.resize(std::min(std::max(text.size(), shown_), room), ' ');
  shown_ = text.size();
  write_(text.insert(0, 1, '\r'));
}

void ProgressDisplay::clear() {
  if (shown_ == 0) return;
  // Built in place: GCC 12 sees a false overlap (-Wrestrict) in "\r" + string.
  std::string wipe(shown_ + 2, ' ');
  wipe.front() = wipe.back() = '\r';
  write_(wipe);
  shown_ = 0;
}

}  // namespace orvanta::cli
