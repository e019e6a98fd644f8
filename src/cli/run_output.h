#pragma once
// What orvanta-split writes while it cuts, in the three ways a user can ask
// for: a line per deck (the default), nothing but failures (--quiet), or a
// JSON object per deck (--json). Failures always go to standard error; on a
// terminal a progress line joins them unless --quiet is given.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "json_report.h"
#include "progress_display.h"

namespace orvanta::cli {

enum class OutputMode { Lines, Quiet, Json };

// --quiet and --json, added to the parser after the options already there.
class OutputOptions {
 public:
  explicit OutputOptions(QCommandLineParser& parser);
  OutputMode mode(const QCommandLineParser& parser) const;
  bool quiet(const QCommandLineParser& parser) const;

 private:
  QCommandLineOption quiet_;
  QCommandLineOption json_;
};

class RunOutput {
 public:
  // `interval` as given to the cutter, for the slide numbers of the pieces.
  RunOutput(OutputMode mode, std::optional<ProgressDisplay> progress, int deckCount, int interval);

  void deckStarted(const std::string& path);
  void slideTaken(int taken, int count);
  void pieceSaved(const std::string& path);
  // LibreOffice converting the deck's pieces back: the line says so until
  // `converted` reaches `total`.
  void piecesConverted(int converted, int total);
  // `text` as it is to appear on standard error, lines split by '\n'.
  void failure(const std::string& text);
  void warning(const std::string& text);
  // How the deck was cut, for the user to know ("Deck.pptx: no sections;
  // one piece with every slide"); on standard error unless quiet.
  void note(const std::string& text);
  // The pieces the cutter planned for this deck, when they are not pieces
  // of `interval` slides: the saved ones are reported with these slides,
  // and the deck with `slides`, its own count.
  void piecesPlanned(std::vector<PieceRecord> planned, int slides);
  // A dry run: the deck's pieces and its slide count, instead of cutting.
  // The deck's line is followed by a line per piece, also with --quiet,
  // since the plan is all a dry run gives. `labelKind` names what a label
  // is ("range", "section"), shown when it says more than the slides do.
  void dryRun(std::vector<PieceRecord> pieces, int slides, std::string labelKind);
  void deckFinished();
  // Takes the progress line away; call once, after the last deck.
  void finish();
  // Told the counts each time they change, for a parent process that shows
  // the progress of several of us.
  void onCounts(std::function<void(const ProgressCounts&)> listener) { countsListener_ = std::move(listener); }

 private:
  void closePendingPiece(int lastSlide);
  void redraw();

  OutputMode mode_;
  std::optional<ProgressDisplay> progress_;
  int interval_;
  ProgressCounts counts_;
  DeckRecord deck_;
  int lastTaken_ = 0;
  // A saved piece whose last slide is told by the next slideTaken().
  std::optional<std::string> pendingPiece_;
  std::vector<PieceRecord> planned_;
  bool dryRun_ = false;
  std::string labelKind_;
  std::function<void(const ProgressCounts&)> countsListener_;
};

}  // namespace orvanta::cli
