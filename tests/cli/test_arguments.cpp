// orvanta-split's arguments read in-process: what each option asks for, what
// bytes a file name keeps, and the status and words of every refusal. The exit
// codes as a shell sees them are tested on the built program.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <filesystem>

#include "arguments.h"
#include "recording_host.h"
#include "terminal_text.h"

using namespace orvanta;
using orvanta::cli::Arguments;
using orvanta::cli::ParseArguments;

namespace {

// Prepends the program's name so the list looks like a full command line, with that name first.
// defaultJobs is what jobs reads back when no -j is given; the first case passes 7 and expects 7.
Arguments parse(QStringList args, int defaultJobs = 2) {
  args.prepend(QStringLiteral("orvanta-split"));
  return ParseArguments(args, defaultJobs);
}

TEST(Arguments, anEveryCutIsTheDefaultAndEveryOptionIsReadAsGiven) {
  orvanta::testing::TempDir dir;
  const QString out = QString::fromStdString(dir.path());
  // With nothing but a file, the request is an every-3 cut in the same format, written to "." as
  // plain lines.
  const Arguments plain = parse({QStringLiteral("A.pptx")}, 7);
  ASSERT_FALSE(plain.exitStatus) << plain.message;
  EXPECT_EQ(plain.request.by, api::Request::By::Every);
  EXPECT_EQ(plain.request.every, 3);
  EXPECT_EQ(plain.request.format, api::Format::Same);
  EXPECT_EQ(plain.folder, ".");
  EXPECT_EQ(plain.jobs, 7);
  EXPECT_EQ(plain.outputMode, cli::OutputMode::Lines);
  EXPECT_EQ(plain.files, std::vector<std::string>{"A.pptx"});

  // " 10 " carries spaces around the number and is still read as 10, and "PPTX" in capitals is
  // read as the pptx format. --json and -q together give JSON output while quiet stays set.
  const Arguments json =
      parse({QStringLiteral("-e"), QStringLiteral(" 10 "), QStringLiteral("--out"), out, QStringLiteral("--json"),
             QStringLiteral("-q"), QStringLiteral("--format"), QStringLiteral("PPTX"), QStringLiteral("-j"),
             QStringLiteral("1"), QStringLiteral("A.pptx"), QStringLiteral("B.ppt")});
  ASSERT_FALSE(json.exitStatus) << json.message;
  EXPECT_EQ(json.request.every, 10);
  EXPECT_EQ(json.request.format, api::Format::Pptx);
  EXPECT_EQ(json.outputMode, cli::OutputMode::Json) << "a script reading JSON wins over --quiet";
  EXPECT_TRUE(json.quiet);
  EXPECT_EQ(json.jobs, 1);
  EXPECT_EQ(json.files, (std::vector<std::string>{"A.pptx", "B.ppt"}));
  EXPECT_EQ(json.folder, dir.path());

  // "1-5, 9-" gives two ranges. The open end of "9-" reads back as last 0. labelKind follows the
  // way of cutting: "range" here, "section" below.
  const Arguments ranges =
      parse({QStringLiteral("--ranges"), QStringLiteral("1-5, 9-"), QStringLiteral("--dry-run"), QStringLiteral("A")});
  ASSERT_FALSE(ranges.exitStatus) << ranges.message;
  EXPECT_EQ(ranges.request.by, api::Request::By::Ranges);
  ASSERT_EQ(ranges.request.ranges.size(), 2u);
  EXPECT_EQ(ranges.request.ranges[0].first, 1);
  EXPECT_EQ(ranges.request.ranges[0].last, 5);
  EXPECT_EQ(ranges.request.ranges[1].first, 9);
  EXPECT_EQ(ranges.request.ranges[1].last, 0);
  EXPECT_EQ(ranges.labelKind, "range");
  EXPECT_TRUE(ranges.dryRun);

  const Arguments sections = parse({QStringLiteral("--sections"), QStringLiteral("A")});
  EXPECT_EQ(sections.request.by, api::Request::By::Sections);
  EXPECT_EQ(sections.labelKind, "section");
}

TEST(Arguments, fileNamesAreTheirBytesWhetherOrNotTheyAreUtf8) {
  // After "--", a name beginning with a dash is taken as a file, not as an option.
  const Arguments dashed = parse({QStringLiteral("--"), QStringLiteral("-odd.pptx")});
  ASSERT_FALSE(dashed.exitStatus) << dashed.message;
  EXPECT_EQ(dashed.files, std::vector<std::string>{"-odd.pptx"});

  // Latin-1, a stray continuation byte, a cut-off sequence, an encoded
  // surrogate and plain UTF-8 side by side.
  const std::vector<std::string> names{
      "bad\xff\xfeutf8.pptx", "caf\xe9.pptx",      "\x80x",
      "ab\xe2\x82",           "\xed\xa0\x80.pptx", "d\xc3\xa9j\xc3\xa0 \xf0\x9f\x98\x80.pptx"};
  orvanta::testing::TempDir dir;
  const std::string out = dir.file("out\\xfe");
  std::filesystem::create_directory(out);
  std::vector<const char*> argv{"orvanta-split", "-o", out.c_str()};
  for (const std::string& name : names) argv.push_back(name.c_str());
  // The bytes of argv are turned into a QStringList that keeps one entry per argument, the
  // program's name included. Passing that list through ParseArguments must give back each name
  // byte for byte, whether or not it is valid UTF-8.
  const QStringList decoded = cli::ArgumentsFromBytes(static_cast<int>(argv.size()), argv.data());
  ASSERT_EQ(decoded.size(), static_cast<qsizetype>(argv.size()));
  EXPECT_EQ(decoded.last(), QString::fromUtf8(names.back().c_str())) << "UTF-8 reads as itself";
  const Arguments parsed = ParseArguments(decoded, 1);
  ASSERT_FALSE(parsed.exitStatus) << parsed.message;
  EXPECT_EQ(parsed.folder, out);
  EXPECT_EQ(parsed.files, names);

  // Printable writes each byte that is not part of valid UTF-8 as a lowercase \x escape and leaves
  // valid UTF-8 as it is. For example, the two odd bytes of names[0] become \xff\xfe, while the
  // last name prints unchanged.
  EXPECT_EQ(cli::Printable(names[0]), "bad\\xff\\xfeutf8.pptx");
  EXPECT_EQ(cli::Printable(names[3]), "ab\\xe2\\x82");
  EXPECT_EQ(cli::Printable(names.back()), names.back());
}

TEST(Arguments, argumentsThatCannotBeUsedEndTheProgramWithStatusTwoAndSayWhy) {
  orvanta::testing::TempDir dir;
  const QString missing = QString::fromStdString(dir.file("missing"));
  // Each case pairs its arguments with the start of the message it should get. Only the start is
  // compared, because some messages go on past it: the --ranges reason, the folder's problem, and
  // the parser's own text for an unknown option.
  const std::vector<std::pair<QStringList, std::string>> cases = {
      {{QStringLiteral("--every"), QStringLiteral("2"), QStringLiteral("--sections"), QStringLiteral("A")},
       "orvanta-split: --every, --ranges and --sections are different ways to cut; give one of them\n"},
      {{QStringLiteral("--every"), QStringLiteral("two"), QStringLiteral("A")},
       "orvanta-split: --every needs a whole number, not \"two\"\n"},
      {{QStringLiteral("--ranges"), QStringLiteral(""), QStringLiteral("A")}, "orvanta-split: --ranges: "},
      {{QStringLiteral("--every"), QStringLiteral("2")}, "orvanta-split: no presentation given (see --help)\n"},
      {{QStringLiteral("--out"), missing, QStringLiteral("A")},
       "orvanta-split: the output folder " + dir.file("missing")},
      {{QStringLiteral("--format"), QStringLiteral("odp"), QStringLiteral("A")},
       "orvanta-split: --format is \"same\" or \"pptx\", not \"odp\"\n"},
      {{QStringLiteral("-j"), QStringLiteral("0"), QStringLiteral("A")},
       "orvanta-split: -j needs a whole number of 1 or more, not \"0\"\n"},
      {{QStringLiteral("--no-such-option"), QStringLiteral("A")}, "orvanta-split: Unknown option 'no-such-option'."},
  };
  // rfind(start, 0) == 0 tests that the message begins with start. Every refusal must also carry
  // status 2 and end with a newline.
  for (const auto& [args, start] : cases) {
    const Arguments parsed = parse(args);
    ASSERT_TRUE(parsed.exitStatus) << start;
    EXPECT_EQ(*parsed.exitStatus, 2) << start;
    EXPECT_EQ(parsed.message.rfind(start, 0), 0u) << parsed.message;
    EXPECT_EQ(parsed.message.back(), '\n') << parsed.message;
  }
}

TEST(Arguments, versionAndHelpEndTheProgramWithStatusZero) {
  int argc = 1;
  char name[] = "orvanta-split";
  char* argv[] = {name, nullptr};
  // A QCoreApplication is built from a one-entry argv before these two parses; none of the other
  // tests in this file builds one.
  QCoreApplication app(argc, argv);
  // "--every x" would be refused on its own, but with --version the program ends with status 0 and
  // prints the version and licence lines.
  const Arguments version = parse({QStringLiteral("--version"), QStringLiteral("--every"), QStringLiteral("x")});
  ASSERT_TRUE(version.exitStatus);
  EXPECT_EQ(*version.exitStatus, 0);
  EXPECT_EQ(version.message, std::string("orvanta-split ") + ORVANTA_VERSION + "\n" + ORVANTA_LICENSE_LINE + "\n");
  const Arguments help = parse({QStringLiteral("-h")});
  ASSERT_TRUE(help.exitStatus);
  EXPECT_EQ(*help.exitStatus, 0);
  EXPECT_NE(help.message.find("--ranges <LIST>"), std::string::npos) << help.message;
  // The help text must list --ranges with its argument and must not mention --worker.
  EXPECT_EQ(help.message.find("--worker"), std::string::npos) << "no hidden option of the old worker processes";
}

}  // namespace
