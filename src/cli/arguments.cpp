#include "arguments.h"

#include <QCommandLineParser>

#include "deck_workers.h"
#include "error_trap.h"
#include "file_checks.h"
#include "terminal_text.h"

namespace orvanta::cli {

namespace {

Arguments Ending(int status, std::string message) {
  Arguments ending;
  ending.exitStatus = status;
  ending.message = std::move(message);
  return ending;
}

// What the user typed comes back in the reason, escaped like any name.
Arguments Refusal(const std::string& why) { return Ending(2, "orvanta-split: " + Printable(why) + "\n"); }

}  // namespace

Arguments ParseArguments(const QStringList& arguments, int defaultJobs) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Cuts presentations (.pptx .pptm .ppsx .ppsm .potx .potm) into pieces of N slides.\n"
                     "Deck.pptx gives Deck-0001.pptx, Deck-0002.pptx, ... in the output folder.\n"
                     "PowerPoint 97-2003 (.ppt .pps .pot) and OpenDocument (.odp .otp) decks are cut through "
                     "LibreOffice."));
  // Our own help and version options rather than addHelpOption(), which
  // also brings --help-all and with it Qt's options that mean nothing here.
  QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                          QStringLiteral("Displays help on commandline options."));
  QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                             QStringLiteral("Displays version information."));
  // -V as ripgrep and fd spell it; -v stays, as the manual has always said.
  QCommandLineOption versionUpper(QStringLiteral("V"), QStringLiteral("Displays version information (as -v)."));
  QCommandLineOption every(QStringList{QStringLiteral("e"), QStringLiteral("every")},
                           QStringLiteral("Slides per piece (default 3; 0 or less: one piece with every slide)."),
                           QStringLiteral("N"), QStringLiteral("3"));
  QCommandLineOption out(QStringList{QStringLiteral("o"), QStringLiteral("out")},
                         QStringLiteral("Folder for the pieces (default: the current folder)."), QStringLiteral("DIR"),
                         QStringLiteral("."));
  QCommandLineOption format(QStringLiteral("format"),
                            QStringLiteral("Pieces of a 97-2003 or OpenDocument deck: \"same\" as the deck (default; "
                                           "as LibreOffice saves it) or \"pptx\" (Office Open XML)."),
                            QStringLiteral("same|pptx"), QStringLiteral("same"));
  QCommandLineOption ranges(QStringLiteral("ranges"),
                            QStringLiteral("One piece per slide range, in the order given, e.g. \"1-5,6,9-12,20-\" "
                                           "(instead of --every)."),
                            QStringLiteral("LIST"));
  QCommandLineOption sections(QStringLiteral("sections"),
                              QStringLiteral("One piece per section of the deck (instead of --every)."));
  QCommandLineOption dryRun(QStringLiteral("dry-run"),
                            QStringLiteral("Prints the pieces each file would give, with their slides, and writes "
                                           "nothing."));
  QCommandLineOption jobs(QStringList{QStringLiteral("j"), QStringLiteral("jobs")},
                          QStringLiteral("Files cut at once (default: the number of cores)."), QStringLiteral("N"));
  QCommandLineOption worker(QString::fromLatin1(kWorkerOption), QString(), QStringLiteral("FD"));
  worker.setFlags(QCommandLineOption::HiddenFromHelp);
  // A worker's share of the run: the ledger of the names the run has taken,
  // and the position of its deck in the list.
  QCommandLineOption runLedger(QString::fromLatin1(kRunLedgerOption), QString(), QStringLiteral("DIR"));
  runLedger.setFlags(QCommandLineOption::HiddenFromHelp);
  QCommandLineOption listPosition(QString::fromLatin1(kListPositionOption), QString(), QStringLiteral("N"));
  listPosition.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOptions({help, version, versionUpper, every, ranges, sections, out, format, dryRun, jobs, worker, runLedger,
                     listPosition});
  const OutputOptions outputOptions(parser);
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Presentations to cut."),
                               QStringLiteral("FILE..."));
  // process() would end the program with status 1 on a bad argument; scripts
  // tell bad arguments (2) from failed cuts (1).
  if (!parser.parse(arguments)) return Refusal(parser.errorText().toStdString());
  if (parser.isSet(help)) return Ending(0, parser.helpText().toStdString());
  if (parser.isSet(version) || parser.isSet(versionUpper))
    return Ending(0, std::string("orvanta-split ") + ORVANTA_VERSION + "\n" + ORVANTA_LICENSE_LINE + "\n");

  if (int(parser.isSet(every)) + int(parser.isSet(ranges)) + int(parser.isSet(sections)) > 1) {
    return Refusal("--every, --ranges and --sections are different ways to cut; give one of them");
  }
  Arguments args;
  bool ok = false;
  const int interval = parser.value(every).trimmed().toInt(&ok);
  if (!ok) return Refusal("--every needs a whole number, not \"" + parser.value(every).toStdString() + "\"");
  args.interval = interval;
  args.request = CutRequest::Every(interval);
  if (parser.isSet(ranges)) {
    try {
      args.request = CutRequest::InRanges(ParseSlideRanges(parser.value(ranges).toStdString()));
    } catch (const Failure& e) {
      return Refusal(std::string("--ranges: ") + e.what());
    }
    args.labelKind = "range";
  } else if (parser.isSet(sections)) {
    args.request = CutRequest::BySections();
    args.labelKind = "section";
  }
  for (const QString& f : parser.positionalArguments()) args.files.push_back(f.toStdString());
  if (args.files.empty()) return Refusal("no presentation given (see --help)");
  args.folder = parser.value(out).toStdString();
  if (const std::string problem = DescribeFolderProblem(args.folder); !problem.empty()) {
    return Refusal("the output folder " + args.folder + " " + problem);
  }

  const QString formatText = parser.value(format).trimmed().toLower();
  if (formatText == QStringLiteral("pptx")) {
    args.pieceFormat = PieceFormat::OfficeOpenXml;
  } else if (formatText != QStringLiteral("same")) {
    return Refusal("--format is \"same\" or \"pptx\", not \"" + parser.value(format).toStdString() + "\"");
  }

  args.jobs = defaultJobs;
  if (parser.isSet(jobs)) {
    args.jobs = parser.value(jobs).trimmed().toInt(&ok);
    if (!ok || args.jobs < 1) {
      return Refusal("-j needs a whole number of 1 or more, not \"" + parser.value(jobs).toStdString() + "\"");
    }
  }
  args.outputMode = outputOptions.mode(parser);
  args.quiet = outputOptions.quiet(parser);
  args.dryRun = parser.isSet(dryRun);

  args.workerOptions = {"--out", args.folder, "--format", formatText.toStdString()};
  if (parser.isSet(ranges)) {
    args.workerOptions.insert(args.workerOptions.end(), {"--ranges", parser.value(ranges).toStdString()});
  } else if (parser.isSet(sections)) {
    args.workerOptions.emplace_back("--sections");
  } else {
    args.workerOptions.insert(args.workerOptions.end(), {"--every", std::to_string(interval)});
  }
  if (args.quiet) args.workerOptions.emplace_back("--quiet");
  if (args.outputMode == OutputMode::Json) args.workerOptions.emplace_back("--json");
  if (args.dryRun) args.workerOptions.emplace_back("--dry-run");

  args.isWorker = parser.isSet(worker);
  if (args.isWorker) {
    args.countsFd = parser.value(worker).toInt(&ok);
    if (!ok) args.countsFd = -1;
    if (parser.isSet(runLedger)) args.runLedger = parser.value(runLedger).toStdString();
    args.listPosition = parser.value(listPosition).toInt();
  }
  return args;
}

}  // namespace orvanta::cli
