/*
 * RunOutput gathers one deck's record between deckStarted and deckFinished while keeping run-wide
 * counts, and every change to those counts is passed to the counts listener and the progress line
 * through redraw. Failures, warnings and notes go to standard error after the progress line is
 * wiped. deckFinished writes the deck's line, its piece lines for a dry run, or its JSON object to
 * standard output. OutputOptions registers --quiet and --json on the parser and, after parsing,
 * turns them into a mode.
 */
#include "run_output.h"

#include <iostream>
#include <utility>

#include "terminal_text.h"

namespace orvanta::cli {

OutputOptions::OutputOptions(QCommandLineParser& parser)
    : quiet_(QStringList{QStringLiteral("q"), QStringLiteral("quiet")},
             QStringLiteral("Prints only failures: no line per file and no progress display.")),
      json_(QStringList{QStringLiteral("json")},
            QStringLiteral("Prints one JSON object per file instead of its line (path, slides, pieces with their "
                           "slide numbers, warnings, failures).")) {
  parser.addOptions({quiet_, json_});
}

OutputMode OutputOptions::mode(const QCommandLineParser& parser) const {
  // JSON is asked for by a script that reads it, so it wins over --quiet,
  // which then only silences the progress display.
  if (parser.isSet(json_)) return OutputMode::Json;
  return parser.isSet(quiet_) ? OutputMode::Quiet : OutputMode::Lines;
}

// Still true with --json, where the mode is Json, so the caller can keep the progress display off
// there too.
bool OutputOptions::quiet(const QCommandLineParser& parser) const { return parser.isSet(quiet_); }

RunOutput::RunOutput(OutputMode mode, std::optional<ProgressDisplay> progress, int deckCount)
    : mode_(mode), progress_(std::move(progress)) {
  counts_.deckCount = deckCount;
  // The first update always draws, so a terminal shows "0 of N decks done" before any deck starts.
  redraw();
}

void RunOutput::redraw() {
  if (countsListener_) countsListener_(counts_);
  if (progress_) progress_->update(counts_);
}

void RunOutput::deckStarted(const std::string& path) {
  deck_ = DeckRecord{};
  deck_.path = path;
  counts_.deck = Printable(path.substr(path.rfind('/') + 1));  // npos + 1: the whole path
  counts_.deckSlide = counts_.deckSlides = 0;
  counts_.converting = false;
  // Reset so the first slideTaken of this deck adds all the slides it reports to slidesCut.
  lastTaken_ = 0;
  dryRun_ = false;
}

void RunOutput::slideTaken(int taken, int count) {
  deck_.slides = count;
  // Only growth is added: lastTaken_ 5 and taken 8 adds 3, while a taken that is not larger adds
  // nothing.
  counts_.slidesCut += taken > lastTaken_ ? taken - lastTaken_ : 0;
  counts_.deckSlide = taken;
  counts_.deckSlides = count;
  counts_.converting = false;
  lastTaken_ = taken;
  redraw();
}

void RunOutput::piecesConverted(int converted, int total) {
  counts_.converting = converted < total;
  redraw();
}

void RunOutput::pieceSaved(PieceRecord piece) {
  deck_.pieces.push_back(std::move(piece));
  ++counts_.piecesWritten;
  redraw();
}

void RunOutput::failure(FailureRecord failure) {
  // The path of the deck being cut replaces the failure's own; a failure outside any deck keeps
  // the deck it carries.
  if (!deck_.path.empty()) failure.deck = deck_.path;
  // One failure, one line, whatever the message holds.
  for (char& c : failure.message) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  // Wiped first so the message does not land in the middle of the progress line.
  if (progress_) progress_->clear();
  std::cerr << "orvanta-split: " << (failure.deck.empty() ? "" : failure.deck + ": ") << failure.message << "\n";
  deck_.failures.push_back(std::move(failure));
  redraw();
}

void RunOutput::warning(const std::string& text) {
  deck_.warnings.push_back(text);
  // A warning is not a failure: --quiet keeps it off the screen, --json
  // carries it in the deck's object.
  if (mode_ == OutputMode::Quiet) return;
  if (progress_) progress_->clear();
  std::cerr << "orvanta-split: warning: " << Printable(text) << "\n";
  redraw();
}

void RunOutput::note(const std::string& text) {
  deck_.notes.push_back(text);
  if (mode_ == OutputMode::Quiet) return;
  if (progress_) progress_->clear();
  std::cerr << "orvanta-split: " << Printable(text) << "\n";
  redraw();
}

void RunOutput::deckSlides(int slides) {
  // The cutter counts the slides it takes, which overlapping ranges take
  // more than once.
  deck_.slides = slides;
}

void RunOutput::dryRun(std::vector<PieceRecord> pieces, int slides, std::string labelKind) {
  dryRun_ = true;
  labelKind_ = std::move(labelKind);
  deck_.pieces = std::move(pieces);
  deck_.slides = slides;
}

void RunOutput::deckFinished() {
  ++counts_.decksDone;
  counts_.deck.clear();
  counts_.converting = false;
  if (progress_) progress_->clear();
  const size_t pieces = deck_.pieces.size();
  // A dry run under --quiet is still printed as lines, because its plan is its only output.
  switch (dryRun_ && mode_ == OutputMode::Quiet ? OutputMode::Lines : mode_) {
    case OutputMode::Lines:
      std::cout << Printable(deck_.path) << ": " << pieces << (pieces == 1 ? " piece" : " pieces")
                << (deck_.failures.empty() ? "" : " (with failures)") << (dryRun_ ? " (dry run)" : "") << "\n";
      if (dryRun_) {
        for (const PieceRecord& piece : deck_.pieces) {
          // A single slide only when there is no explicit list and the range starts and ends on
          // the same slide.
          const bool one = piece.slides.empty() && piece.firstSlide == piece.lastSlide;
          const std::string slides = DescribeSlides(piece);
          // A label that only repeats the slides, such as range "9-12" for slides 9-12, is not
          // shown again.
          const bool labelSaysMore = !piece.label.empty() && piece.label != slides;
          std::cout << "  " << Printable(piece.path) << ": " << (one ? "slide " : "slides ") << slides
                    << (labelSaysMore ? " (" + labelKind_ + " " + piece.label + ")" : "") << "\n";
        }
      }
      std::cout.flush();
      break;
    case OutputMode::Json:
      // std::endl flushes, so a script reading a pipe gets each object as soon as its deck ends.
      std::cout << ToJsonLine(deck_) << std::endl;
      break;
    case OutputMode::Quiet:
      break;
  }
  // The progress line wiped above is drawn again only once the redraw interval has passed since
  // the last drawing.
  redraw();
}

void RunOutput::finish() {
  if (progress_) progress_->clear();
  // Dropped so that no later redraw writes to the terminal.
  progress_.reset();
}

}  // namespace orvanta::cli
