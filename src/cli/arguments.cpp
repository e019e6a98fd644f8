/*
 * Turns the program's raw arguments into one Arguments value. ArgumentsFromBytes carries argv
 * bytes that are not UTF-8 into QStrings as lone low surrogates, and BytesOf turns such strings
 * back into the same bytes. ParseArguments declares the options, parses them with
 * QCommandLineParser and checks them in a fixed order: parse errors, help, version, the way to
 * cut, files, folder, format, jobs. The first problem returns an ending with status 2 through
 * Refusal; otherwise a filled Arguments comes back.
 */
#include "arguments.h"

#include <QCommandLineParser>
#include <array>
#include <stdexcept>

#include "orvanta/run.h"
#include "terminal_text.h"

namespace orvanta::cli {

namespace {

// Only exitStatus and message are set; every other field keeps its default, because the caller
// stops before using them.
Arguments Ending(int status, std::string message) {
  Arguments ending;
  ending.exitStatus = status;
  ending.message = std::move(message);
  return ending;
}

// What the user typed comes back in the reason, escaped like any name.
Arguments Refusal(const std::string& why) { return Ending(2, "orvanta-split: " + Printable(why) + "\n"); }

// --every, --ranges or --sections, into `args`; "" or why they cannot be used.
std::string ReadWayToCut(const QCommandLineParser& parser, const QCommandLineOption& every,
                         const QCommandLineOption& ranges, const QCommandLineOption& sections, Arguments& args) {
  // --every has the default "3", so it is read even when --ranges or --sections was chosen, and
  // interval always holds a number; "x" fails here, while 0 and negative values pass.
  bool ok = false;
  const int interval = parser.value(every).trimmed().toInt(&ok);
  if (!ok) return "--every needs a whole number, not \"" + parser.value(every).toStdString() + "\"";
  args.interval = interval;
  args.request = api::Request::Every(interval);
  // The request set just above is replaced; a std::invalid_argument from InRanges becomes the
  // reason, prefixed with the option's name.
  if (parser.isSet(ranges)) {
    try {
      args.request = api::Request::InRanges(parser.value(ranges).toStdString());
    } catch (const std::invalid_argument& e) {
      return std::string("--ranges: ") + e.what();
    }
    args.labelKind = "range";
  } else if (parser.isSet(sections)) {
    args.request = api::Request::BySections();
    args.labelKind = "section";
  }
  // An empty string means success; the caller tests it with empty().
  return {};
}

}  // namespace

// Bytes that are not UTF-8 ride in a QString as the lone low surrogates
// U+DC80 to U+DCFF, which no UTF-8 text decodes to, so that a file name is
// the same bytes on the way out as on the way in.
QStringList ArgumentsFromBytes(int argc, const char* const* argv) {
  // The lead byte gives the sequence length: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
  // 11110xxx four, anything else (a stray continuation byte) none. For example 0xC3 >> 5 is 6, so
  // two bytes.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) {
    const QByteArray bytes(argv[i]);
    QString text;
    for (qsizetype at = 0; at < bytes.size();) {
      const auto lead = static_cast<unsigned char>(bytes[at]);
      const qsizetype length = lead < 0x80         ? 1
                               : (lead >> 5) == 6  ? 2
                               : (lead >> 4) == 14 ? 3
                               : (lead >> 3) == 30 ? 4
                                                   : 0;
      // A candidate is kept only when it decodes without U+FFFD and BytesOf gives the same bytes
      // back; a truncated sequence at the end of the argument gets an empty string and so fails.
      const QString one =
          length == 0 || at + length > bytes.size() ? QString() : QString::fromUtf8(bytes.constData() + at, length);
      if (length > 0 && BytesOf(one) == bytes.mid(at, length).toStdString() && !one.contains(QChar(0xFFFD))) {
        text += one;
        at += length;
      } else {
        // Only the lead byte is taken, and scanning resumes at the next byte. ASCII always
        // decodes, so the byte is at least 0x80 and lands in U+DC80 to U+DCFF: a lone 0xE9 becomes
        // U+DCE9.
        text += QChar(static_cast<char16_t>(0xDC00 + lead));
        ++at;
      }
    }
    arguments.push_back(text);
  }
  return arguments;
}

// Reverses ArgumentsFromBytes: U+DCE9 gives back the byte 0xE9, and all other text is encoded as
// UTF-8.
std::string BytesOf(const QString& text) {
  std::string bytes;
  for (qsizetype at = 0; at < text.size(); ++at) {
    const char16_t unit = text[at].unicode();
    // A surrogate pair is encoded as one four-byte character, and its low half is skipped by
    // advancing at, so it is never read as a carried byte.
    const bool pair = QChar::isHighSurrogate(unit) && at + 1 < text.size() && text[at + 1].isLowSurrogate();
    if (!pair && unit >= 0xDC80 && unit <= 0xDCFF) {
      bytes += static_cast<char>(unit - 0xDC00);
    } else {
      bytes += text.mid(at, pair ? 2 : 1).toStdString();
      at += pair ? 1 : 0;
    }
  }
  return bytes;
}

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
  // The default means value(every) is "3" when not given while isSet(every) stays false; the
  // exclusivity check relies on isSet for that reason.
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
  parser.addOptions({help, version, versionUpper, every, ranges, sections, out, format, dryRun, jobs});
  const OutputOptions outputOptions(parser);
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Presentations to cut."),
                               QStringLiteral("FILE..."));
  // process() would end the program with status 1 on a bad argument; scripts
  // tell bad arguments (2) from failed cuts (1).
  if (!parser.parse(arguments)) return Refusal(parser.errorText().toStdString());
  // Help wins over version and over every later check, but a parse error such as an unknown option
  // is still refused first.
  if (parser.isSet(help)) return Ending(0, parser.helpText().toStdString());
  if (parser.isSet(version) || parser.isSet(versionUpper))
    return Ending(0, std::string("orvanta-split ") + ORVANTA_VERSION + "\n" + ORVANTA_LICENSE_LINE + "\n");

  // "--every 2 --sections" counts 1 + 0 + 1 = 2 and is refused; giving none counts 0 and cuts
  // every 3 slides.
  if (int(parser.isSet(every)) + int(parser.isSet(ranges)) + int(parser.isSet(sections)) > 1) {
    return Refusal("--every, --ranges and --sections are different ways to cut; give one of them");
  }
  Arguments args;
  if (const std::string why = ReadWayToCut(parser, every, ranges, sections, args); !why.empty()) return Refusal(why);
  bool ok = false;
  // File names go back to bytes, so a name in another encoding reaches the file system unchanged.
  for (const QString& f : parser.positionalArguments()) args.files.push_back(BytesOf(f));
  if (args.files.empty()) return Refusal("no presentation given (see --help)");
  args.folder = BytesOf(parser.value(out));
  // A non-empty phrase from folderProblem is appended after the escaped folder name.
  if (const std::string problem = api::folderProblem(args.folder); !problem.empty()) {
    return Refusal("the output folder " + Printable(args.folder) + " " + problem);
  }

  // The format is set only after ReadWayToCut, because that function replaces args.request whole.
  // " PPTX " selects Pptx; "same" leaves the request's own format.
  const QString formatText = parser.value(format).trimmed().toLower();
  if (formatText == QStringLiteral("pptx")) {
    args.request.format = api::Format::Pptx;
  } else if (formatText != QStringLiteral("same")) {
    return Refusal("--format is \"same\" or \"pptx\", not \"" + parser.value(format).toStdString() + "\"");
  }

  args.jobs = defaultJobs;
  if (parser.isSet(jobs)) {
    // "0", "-2" and "two" are all refused; without -j, defaultJobs stands.
    args.jobs = parser.value(jobs).trimmed().toInt(&ok);
    if (!ok || args.jobs < 1) {
      return Refusal("-j needs a whole number of 1 or more, not \"" + parser.value(jobs).toStdString() + "\"");
    }
  }
  args.outputMode = outputOptions.mode(parser);
  args.quiet = outputOptions.quiet(parser);
  args.dryRun = parser.isSet(dryRun);

  return args;
}

}  // namespace orvanta::cli
