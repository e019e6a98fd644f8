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
  RunOutput(OutputMode mode, std::optional<ProgressDisplay> progress, int deckCount);

  void deckStarted(const std::string& path);
  void slideTaken(int taken, int count);
  // A piece in place, with its slides as the cut's plan gives them.
  void pieceSaved(PieceRecord piece);
  // LibreOffice converting the deck's pieces back: the line says so until
  // `converted` reaches `total`.
  void piecesConverted(int converted, int total);
  // One line on standard error, "orvanta-split: DECK: message", DECK as
  // the deck was named on the command line (the failure's own deck when it
  // concerns no deck being cut); with --json also in the deck's object.
  void failure(FailureRecord failure);
  void warning(const std::string& text);
  // How the deck was cut, for the user to know ("Deck.pptx: no sections;
  // one piece with every slide"); on standard error unless quiet.
  void note(const std::string& text);
  // The deck's own slide count, as the cut's plan has it.
  void deckSlides(int slides);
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
  void redraw();

  OutputMode mode_;
  std::optional<ProgressDisplay> progress_;
  ProgressCounts counts_;
  DeckRecord deck_;
  int lastTaken_ = 0;
  bool dryRun_ = false;
  std::string labelKind_;
  std::function<void(const ProgressCounts&)> countsListener_;
};

}  // namespace orvanta::cli
