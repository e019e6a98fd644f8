// What orvanta-split prints, run as a separate process: the progress line
// when standard error is a terminal (a pseudo-terminal here) and its absence
// otherwise, --quiet, and --json read back with QJsonDocument.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "deck_builder.h"
#include "orvanta/failure_kind.h"
#include "package_checks.h"
#include "program_run.h"
#include "recording_host.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace orvanta::testing;

namespace {

constexpr int kTerminalColumns = 60;

using Outcome = ProgramRun;

// Runs orvanta-split in `workDir`. Standard output always goes to a file;
// standard error goes to a file too, or, with `terminal`, to a raw
// pseudo-terminal of kTerminalColumns columns whose bytes are collected as
// they come, so that no buffer can fill up and stall the program.
Outcome runSplit(const std::string& workDir, const std::vector<std::string>& args, bool terminal) {
  if (!terminal) {
    Outcome run = runProgram(ORVANTA_SPLIT_PATH, args, workDir);
    if (!run.startFailure.empty()) ADD_FAILURE() << run.startFailure;
    return run;
  }
  TempDir capture;
  const std::string outFile = capture.file("stdout");
  std::vector<std::string> argStore{ORVANTA_SPLIT_PATH};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  Outcome run;
  int master = -1, slave = -1;
  termios raw{};
  cfmakeraw(&raw);  // the bytes as written, without "\n" becoming "\r\n"
  winsize size{};
  size.ws_col = kTerminalColumns;
  size.ws_row = 24;
  if (openpty(&master, &slave, nullptr, &raw, &size) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    return run;
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, slave, 2);
  posix_spawn_file_actions_addclose(&actions, master);
  posix_spawn_file_actions_addclose(&actions, slave);
  posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
  } else {
    auto drain = [&] {
      char buffer[4096];
      ssize_t n;
      while ((n = read(master, buffer, sizeof buffer)) > 0) run.err.append(buffer, static_cast<size_t>(n));
    };
    int wstatus = 0;
    for (;;) {
      pollfd p{master, POLLIN, 0};
      poll(&p, 1, 20);
      drain();
      const pid_t done = waitpid(pid, &wstatus, WNOHANG);
      if (done == pid) break;
      if (done < 0 && errno != EINTR) break;
    }
    // This end of the slave is still open, so what the program wrote last
    // is still there to read.
    drain();
    if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
  }
  close(master);
  close(slave);
  run.out = readFile(outFile);
  return run;
}

// The screen a terminal shows for `bytes`: a carriage return goes back to
// the first column and the next characters overwrite the line; trailing
// blanks are not seen, and neither is a last line left blank.
std::string screenOf(const std::string& bytes) {
  std::vector<std::string> lines(1);
  size_t column = 0;
  for (char c : bytes) {
    std::string& line = lines.back();
    if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else if (c == '\r') {
      column = 0;
    } else {
      if (column < line.size()) {
        line[column] = c;
      } else {
        line += c;
      }
      ++column;
    }
  }
  std::string screen;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string shown = lines[i].substr(0, lines[i].find_last_not_of(' ') + 1);
    if (i + 1 == lines.size() && shown.empty()) break;
    screen += shown + (i + 1 == lines.size() ? "" : "\n");
  }
  return screen;
}

// The progress lines as drawn: what follows a carriage return up to the next
// one. Text that runs up to a line break is ordinary output instead.
std::vector<std::string> drawnLines(const std::string& bytes) {
  std::vector<std::string> drawn;
  for (size_t at = bytes.find('\r'); at != std::string::npos;) {
    const size_t end = bytes.find_first_of("\r\n", at + 1);
    if (end == std::string::npos) {
      if (at + 1 < bytes.size()) drawn.push_back(bytes.substr(at + 1));
      break;
    }
    if (bytes[end] == '\r') drawn.push_back(bytes.substr(at + 1, end - at - 1));
    at = bytes.find('\r', end);
  }
  return drawn;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Three decks: a missing one first, so that its failure comes while the
// first drawing of the progress line is on the screen, then two to cut.
struct ThreeDecks {
  TempDir dir;
  std::vector<std::string> files{dir.file("Missing.pptx"), dir.file("First.pptx"), dir.file("Second.pptx")};
  ThreeDecks() {
    writeDeck(plainDeck(5), files[1]);
    writeDeck(plainDeck(4), files[2]);
  }
  std::vector<std::string> args(const std::string& out, std::vector<std::string> options) const {
    options.insert(options.end(), {"--every", "2", "--out", out});
    options.insert(options.end(), files.begin(), files.end());
    return options;
  }
};

TEST(CommandLineOutput, aTerminalGetsAProgressLineThatLeavesNothingBehind) {
  ThreeDecks decks;
  TempDir plainOut, terminalOut;
  const Outcome plain = runSplit(decks.dir.path(), decks.args(plainOut.path(), {}), false);
  const Outcome shown = runSplit(decks.dir.path(), decks.args(terminalOut.path(), {}), true);

  // Without a terminal, nothing of the progress line.
  EXPECT_EQ(plain.err.find('\r'), std::string::npos) << plain.err;
  EXPECT_EQ(plain.err.find("decks done"), std::string::npos) << plain.err;

  EXPECT_EQ(shown.status, plain.status);
  EXPECT_EQ(shown.status, 1) << "the missing deck";
  EXPECT_EQ(shown.out, plain.out) << "standard output does not change with a terminal on standard error";
  EXPECT_EQ(fs::exists(terminalOut.path() + "/Second-0002.pptx"), true);

  const std::vector<std::string> drawn = drawnLines(shown.err);
  ASSERT_FALSE(drawn.empty()) << "no progress line on the terminal:\n" << shown.err;
  // The share done and the time left lead the line once there is some; a
  // line cut at the terminal's last column has the start of one.
  const std::string head = R"((\[\d+%(, \d+:\d\d left)?\] )?\d of 3 decks done, )";
  const std::regex progress(
      head + R"((\S+: (slide \d+ of \d+|being converted), )?\d+ slides? cut, \d+ pieces? written, \d+:\d\d *)");
  const std::regex cut(head);
  bool described = false;
  for (const auto& line : drawn) {
    EXPECT_LT(line.size(), static_cast<size_t>(kTerminalColumns)) << "a line that fills the width wraps: " << line;
    // The progress line is drawn over itself, and wiped with blanks.
    const bool isProgress =
        std::regex_match(line, progress) || (line.size() + 1 == static_cast<size_t>(kTerminalColumns) &&
                                             std::regex_search(line, cut, std::regex_constants::match_continuous));
    described = described || isProgress;
    EXPECT_TRUE(isProgress || line.find_first_not_of(' ') == std::string::npos) << "drawn: [" << line << "]";
  }
  EXPECT_TRUE(described);
  // Wiped before the failure was written and at the end: the screen shows
  // exactly what a file receives.
  EXPECT_EQ(screenOf(shown.err), screenOf(plain.err));
  EXPECT_NE(plain.err.find("Missing.pptx does not exist"), std::string::npos) << plain.err;
}

TEST(CommandLineOutput, quietPrintsOnlyFailures) {
  ThreeDecks decks;
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "file");
    TempDir out;
    const Outcome normal = runSplit(decks.dir.path(), decks.args(out.path(), {}), false);
    for (const char* option : {"--quiet", "-q"}) {
      SCOPED_TRACE(option);
      TempDir quietOutEach;
      const Outcome quiet = runSplit(decks.dir.path(), decks.args(quietOutEach.path(), {option}), terminal);
      EXPECT_EQ(quiet.status, 1);
      EXPECT_EQ(quiet.out, "");
      EXPECT_EQ(quiet.err, normal.err) << "the failures, and not a byte of progress";
      std::vector<std::string> pieces;
      for (const auto& e : fs::directory_iterator(quietOutEach.path())) pieces.push_back(e.path().filename().string());
      EXPECT_EQ(pieces.size(), 5u) << "3 + 2 pieces, cut as without --quiet";
    }
  }
  // A run without failures says nothing at all.
  TempDir out;
  const Outcome silent = runSplit(decks.dir.path(), {"-q", "-o", out.path(), decks.files[1]}, true);
  EXPECT_EQ(silent.status, 0);
  EXPECT_EQ(silent.out, "");
  EXPECT_EQ(silent.err, "");
}

struct PieceEntry {
  std::string path;
  int first = 0, last = 0;
};

struct FailureEntry {
  std::string deck;
  int step = -1;
  std::string kind, message;
};

struct DeckEntry {
  std::string path;
  int slides = -1;
  std::vector<PieceEntry> pieces;
  std::vector<std::string> warnings;
  std::vector<FailureEntry> failures;
};

std::vector<std::string> stringsOf(const QJsonValue& value, const char* what) {
  EXPECT_TRUE(value.isArray()) << what << " is not an array";
  std::vector<std::string> out;
  for (const auto& item : value.toArray()) {
    EXPECT_TRUE(item.isString()) << what;
    out.push_back(item.toString().toStdString());
  }
  return out;
}

// {"deck", "step", "kind", "message"}, each of its type, and no more.
std::vector<FailureEntry> failuresOf(const QJsonValue& value) {
  EXPECT_TRUE(value.isArray()) << "failures is not an array";
  std::vector<FailureEntry> out;
  for (const auto& item : value.toArray()) {
    const QJsonObject f = item.toObject();
    EXPECT_EQ(f.size(), 4) << "a failure holds deck, step, kind and message";
    EXPECT_TRUE(f.value(QStringLiteral("deck")).isString());
    EXPECT_TRUE(f.value(QStringLiteral("step")).isDouble());
    EXPECT_TRUE(f.value(QStringLiteral("kind")).isString());
    EXPECT_TRUE(f.value(QStringLiteral("message")).isString());
    out.push_back({f.value(QStringLiteral("deck")).toString().toStdString(), f.value(QStringLiteral("step")).toInt(-1),
                   f.value(QStringLiteral("kind")).toString().toStdString(),
                   f.value(QStringLiteral("message")).toString().toStdString()});
    EXPECT_TRUE(orvanta::FailureKindFromName(out.back().kind).has_value()) << out.back().kind;
  }
  return out;
}

// Each line of standard output parsed as one JSON object.
std::vector<DeckEntry> parseJsonLines(const std::string& out) {
  std::vector<DeckEntry> decks;
  for (const auto& line : linesOf(out)) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << " in " << line;
    EXPECT_TRUE(doc.isObject()) << line;
    const QJsonObject o = doc.object();
    DeckEntry deck;
    EXPECT_TRUE(o.value(QStringLiteral("path")).isString()) << line;
    deck.path = o.value(QStringLiteral("path")).toString().toStdString();
    EXPECT_TRUE(o.value(QStringLiteral("slides")).isDouble()) << line;
    deck.slides = o.value(QStringLiteral("slides")).toInt(-1);
    EXPECT_TRUE(o.value(QStringLiteral("pieces")).isArray()) << line;
    for (const auto& p : o.value(QStringLiteral("pieces")).toArray()) {
      const QJsonObject piece = p.toObject();
      deck.pieces.push_back({piece.value(QStringLiteral("path")).toString().toStdString(),
                             piece.value(QStringLiteral("first_slide")).toInt(-1),
                             piece.value(QStringLiteral("last_slide")).toInt(-1)});
    }
    deck.warnings = stringsOf(o.value(QStringLiteral("warnings")), "warnings");
    deck.failures = failuresOf(o.value(QStringLiteral("failures")));
    decks.push_back(deck);
  }
  return decks;
}

// The pieces hold exactly the source slides their entries name, one after
// the other from the first slide to the last.
void expectPiecesCoverTheDeck(const DeckEntry& deck, int slides) {
  EXPECT_EQ(deck.slides, slides);
  int next = 1;
  for (const auto& piece : deck.pieces) {
    SCOPED_TRACE(piece.path);
    EXPECT_EQ(piece.first, next);
    EXPECT_GE(piece.last, piece.first);
    ASSERT_TRUE(fs::exists(piece.path));
    EXPECT_EQ(summarize(piece.path).slides, piece.last - piece.first + 1);
    for (int slide = piece.first; slide <= piece.last; ++slide) {
      EXPECT_TRUE(compareSlide(deck.path, slide, piece.path, slide - piece.first + 1).empty()) << "slide " << slide;
    }
    next = piece.last + 1;
  }
  EXPECT_EQ(next, slides + 1) << "every slide in a piece";
}

TEST(CommandLineOutput, jsonGivesOneObjectPerDeckWithItsPiecesAndFailures) {
  TempDir dir;
  writeDeck(plainDeck(7), dir.file("Seven.pptx"));
  writeDeck(plainDeck(2), dir.file("Zwei Präsentation.pptx"));
  const std::string whole = readFile(dir.file("Seven.pptx"));
  std::ofstream(dir.file("Damaged.pptx"), std::ios::binary) << whole.substr(0, whole.size() / 2);
  const std::vector<std::string> files{dir.file("Seven.pptx"), dir.file("Missing.pptx"), dir.file("Damaged.pptx"),
                                       dir.file("Zwei Präsentation.pptx")};

  struct Case {
    std::vector<std::string> options;
    int every;
  };
  for (const Case& c :
       {Case{{"--json", "-e", "3"}, 3}, Case{{"--json", "-q", "-e", "1"}, 1}, Case{{"--json", "--every", "0"}, 0}}) {
    SCOPED_TRACE(c.options.back());
    TempDir out;
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-o", out.path()});
    args.insert(args.end(), files.begin(), files.end());
    const Outcome run = runSplit(dir.path(), args, false);
    EXPECT_EQ(run.status, 1);
    const std::vector<DeckEntry> decks = parseJsonLines(run.out);
    ASSERT_EQ(decks.size(), files.size()) << run.out;
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(decks[i].path, files[i]);

    const DeckEntry& seven = decks[0];
    EXPECT_EQ(seven.pieces.size(), c.every > 0 ? static_cast<size_t>((7 + c.every - 1) / c.every) : 1u);
    expectPiecesCoverTheDeck(seven, 7);
    EXPECT_TRUE(seven.failures.empty());
    EXPECT_TRUE(seven.warnings.empty());
    expectPiecesCoverTheDeck(decks[3], 2);
    EXPECT_NE(decks[3].pieces.front().path.find("Zwei Präsentation-0001.pptx"), std::string::npos)
        << "names outside ASCII come back as they are";

    const DeckEntry& missing = decks[1];
    EXPECT_EQ(missing.slides, 0);
    EXPECT_TRUE(missing.pieces.empty());
    ASSERT_EQ(missing.failures.size(), 1u);
    EXPECT_EQ(missing.failures[0].deck, files[1]);
    EXPECT_EQ(missing.failures[0].step, 100);
    EXPECT_EQ(missing.failures[0].kind, "missing-file");
    EXPECT_EQ(missing.failures[0].message, "The file " + files[1] + " does not exist");

    const DeckEntry& damaged = decks[2];
    EXPECT_TRUE(damaged.pieces.empty());
    ASSERT_FALSE(damaged.failures.empty());
    EXPECT_EQ(damaged.failures[0].kind, "damaged");
    EXPECT_EQ(damaged.failures[0].step, 116);
    // Failures are still written to standard error, one line each, in the
    // same words.
    for (const DeckEntry* deck : {&missing, &damaged}) {
      for (const auto& failure : deck->failures) {
        EXPECT_NE(run.err.find("orvanta-split: " + deck->path + ": " + failure.message + "\n"), std::string::npos)
            << run.err;
      }
    }
  }
}

}  // namespace
