#pragma once
// What orvanta-split writes while it cuts, in the three ways a user can ask
// for: a line per deck (the default), nothing but failures (--quiet), or a
// JSON object per deck (--json). Failures always go to standard error; on a
// terminal a progress line joins them unless --quiet is given.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <optional>
#include <string>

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
  // `text` as it is to appear on standard error, lines split by '\n'.
  void failure(const std::string& text);
  void warning(const std::string& text);
  void deckFinished();
  // Takes the progress line away; call once, after the last deck.
  void finish();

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
};

}  // namespace orvanta::cli
