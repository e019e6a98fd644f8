#pragma once
// orvanta-split's arguments: read and checked before anything else is done,
// so that a mistyped option ends the program with status 2 and nothing cut.

#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "cut_plan.h"
#include "office_conversion.h"
#include "run_output.h"

namespace orvanta::cli {

struct Arguments {
  // Set when the program ends at once: 0 after --help or --version, 2 for
  // arguments it cannot use. `message` is then what it prints, on standard
  // output for 0 and on standard error otherwise.
  std::optional<int> exitStatus;
  std::string message;

  CutRequest request = CutRequest::Every(3);
  int interval = 3;       // --every's value, also when another way to cut is asked for
  std::string labelKind;  // "range" or "section": what a piece's label names
  std::vector<std::string> files;
  std::string folder = ".";
  PieceFormat pieceFormat = PieceFormat::Same;
  OutputMode outputMode = OutputMode::Lines;
  bool quiet = false;
  bool dryRun = false;
  int jobs = 1;
  // The options each worker of a run over several decks is given, as asked
  // here and already checked.
  std::vector<std::string> workerOptions;
  // A worker's share of a run: the descriptor its counts go to (-1: none),
  // the run's ledger of names (empty: none) and its deck's list position.
  bool isWorker = false;
  int countsFd = -1;
  std::string runLedger;
  int listPosition = 0;
};

// Reads the program's arguments (the program's name first, as
// QCoreApplication::arguments() gives them). `defaultJobs` is -j's value
// when it is not given.
Arguments ParseArguments(const QStringList& arguments, int defaultJobs);

}  // namespace orvanta::cli
