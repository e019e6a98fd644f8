#pragma once
// orvanta-split's arguments: read and checked before anything else is done,
// so that a mistyped option ends the program with status 2 and nothing cut.

#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "orvanta/plan.h"
#include "run_output.h"

namespace orvanta::cli {

struct Arguments {
  // Set when the program ends at once: 0 after --help or --version, 2 for
  // arguments it cannot use. `message` is then what it prints, on standard
  // output for 0 and on standard error otherwise.
  std::optional<int> exitStatus;
  std::string message;

  // With the pieces' format (--format) in it.
  api::Request request = api::Request::Every(3);
  int interval = 3;       // --every's value, also when another way to cut is asked for
  std::string labelKind;  // "range" or "section": what a piece's label names
  std::vector<std::string> files;
  std::string folder = ".";
  OutputMode outputMode = OutputMode::Lines;
  bool quiet = false;
  bool dryRun = false;
  int jobs = 1;
};

// The program's arguments as QCommandLineParser wants them, with what is
// not UTF-8 (a file name in another encoding) kept: BytesOf gives back the
// very bytes.
QStringList ArgumentsFromBytes(int argc, const char* const* argv);
std::string BytesOf(const QString& text);

// Reads the program's arguments (the program's name first, as
// QCoreApplication::arguments() gives them). `defaultJobs` is -j's value
// when it is not given.
Arguments ParseArguments(const QStringList& arguments, int defaultJobs);

}  // namespace orvanta::cli
