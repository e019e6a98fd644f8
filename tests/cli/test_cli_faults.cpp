// orvanta-split as a script meets it: stopped by a signal half-way through a
// piece, handed a named pipe or a path that is not what it seems, and going
// on with the next deck after one that could not be cut.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "deck_builder.h"
#include "package_checks.h"
#include "recording_host.h"

namespace fs = std::filesystem;
using namespace orvanta::testing;

namespace {

struct Outcome {
  bool ended = false;  // false: still running at the deadline, then killed
  int status = 0;
  std::string out, err;
};

class Program {
 public:
  // `tmpdir`, when given, is the program's TMPDIR; `addressSpace` limits its
  // memory (RLIMIT_AS), set in the child alone so that the test itself never
  // runs short.
  explicit Program(const std::vector<std::string>& args, const std::string& tmpdir = {},
                   rlim_t addressSpace = RLIM_INFINITY) {
    const std::string outLog = logs_.file("stdout"), errLog = logs_.file("stderr");
    pid_ = fork();
    if (pid_ != 0) return;
    // The test runner may ignore or block signals; the program starts as a
    // shell would start it.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    if (!tmpdir.empty()) setenv("TMPDIR", tmpdir.c_str(), 1);
    const int out = open(outLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (addressSpace != RLIM_INFINITY) {
      const rlimit limit{addressSpace, addressSpace};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    std::vector<char*> argv{const_cast<char*>(ORVANTA_SPLIT_PROGRAM)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(ORVANTA_SPLIT_PROGRAM, argv.data());
    _exit(127);
  }
  ~Program() {
    if (running()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid() const { return pid_; }
  bool running() {
    if (reaped_) return false;
    const pid_t r = waitpid(pid_, &status_, WNOHANG);
    reaped_ = r == pid_;
    return r == 0;
  }

  // Waits for the program to end; a program that hangs is killed at the
  // deadline and reported as not ended.
  Outcome finish(std::chrono::seconds deadline = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (running() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Outcome o;
    o.ended = !running();
    if (!o.ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
      reaped_ = true;
    }
    o.status = status_;
    o.out = readFile(logs_.file("stdout"));
    o.err = readFile(logs_.file("stderr"));
    return o;
  }

 private:
  TempDir logs_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
};

bool isTemporary(const std::string& name) { return name.find(".orvanta-tmp-") != std::string::npos; }

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Slides that all show one large picture that does not compress: writing a
// piece takes long enough for a signal to arrive while it is half written.
TestDeck heavyDeck(int slides) {
  TestDeck deck = plainDeck(slides);
  std::string picture = smallPng();
  std::mt19937 random(7);
  while (picture.size() < (1u << 20)) picture.push_back(static_cast<char>(random()));
  deck.extraEntries["ppt/media/image1.png"] = picture;
  for (TestSlide& s : deck.slides) {
    s.extraShapes =
        "<p:pic><p:nvPicPr><p:cNvPr id=\"9\" name=\"P\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
        "<a:blip r:embed=\"rIdImg\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr/></p:pic>";
    s.extraRels =
        "<Relationship Id=\"rIdImg\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "image\" Target=\"../media/image1.png\"/>";
  }
  return deck;
}

TEST(CommandLine, aTerminatingSignalRemovesThePieceBeingWrittenAndEndsTheProgramByThatSignal) {
  TempDir dir;
  writeDeck(heavyDeck(300), dir.file("Deck.pptx"));
  // A closed pipe on standard output and the other signals that end a
  // program by default clean up too.
  for (int sig : {SIGTERM, SIGINT, SIGQUIT, SIGPIPE}) {
    SCOPED_TRACE(strsignal(sig));
    const std::string out = dir.file(std::string("out-") + std::to_string(sig));
    fs::create_directories(out);
    Program program({"--every", "1", "--out", out, dir.file("Deck.pptx")});
    // Signalled as soon as a piece is being written.
    std::string temporary;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (temporary.empty() && program.running() && std::chrono::steady_clock::now() < until) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(out, ec)) {
        if (isTemporary(e.path().filename().string())) temporary = e.path().filename().string();
      }
      if (temporary.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(temporary.empty()) << "no piece was seen being written";
    ASSERT_EQ(kill(program.pid(), sig), 0);
    const Outcome o = program.finish();
    ASSERT_TRUE(o.ended);
    EXPECT_TRUE(WIFSIGNALED(o.status) && WTERMSIG(o.status) == sig) << "status " << o.status << "\n" << o.err;
    EXPECT_TRUE(o.err.empty()) << o.err;

    // Hidden, marked and tied to its piece: ".Deck-0003.pptx.orvanta-tmp-AbC123dEF456".
    EXPECT_EQ(temporary.rfind(".Deck-", 0), 0u) << temporary;
    EXPECT_EQ(temporary.size(), std::string(".Deck-0000.pptx.orvanta-tmp-XXXXXXXXXXXX").size()) << temporary;
    EXPECT_NE(temporary.find(".pptx.orvanta-tmp-"), std::string::npos) << temporary;

    const std::vector<std::string> left = sortedNamesIn(out);
    EXPECT_LT(left.size(), 300u) << "the signal came too late to test anything";
    for (const std::string& name : left) {
      EXPECT_FALSE(isTemporary(name)) << name;
      EXPECT_TRUE(checkPackage(out + "/" + name).empty()) << name;
    }
  }
}

TEST(CommandLine, eachFailureNamesItsDeckAndTheRunGoesOnWithTheNextDeck) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("Pipe.pptx").c_str(), 0644), 0);
  writeDeck(plainDeck(2), dir.file("NoExtension"));
  writeDeck(plainDeck(2), dir.file("Good.pptx"));
  fs::create_directories(dir.file("out"));
  Program program({"--every", "1", "--out", dir.file("out"), dir.file("Pipe.pptx"), dir.file("NoExtension"),
                   dir.file("Good.pptx")});
  const Outcome o = program.finish(std::chrono::seconds(30));
  ASSERT_TRUE(o.ended) << "hung on the named pipe";
  EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 1) << o.status;
  // One line each, naming the deck as it was given.
  EXPECT_EQ(count(o.err, "\n"), 2) << o.err;
  EXPECT_EQ(o.err.rfind("orvanta-split: " + dir.file("Pipe.pptx") +
                            ": This is a named pipe, not a presentation file; only files can be split\n",
                        0),
            0u)
      << o.err;
  EXPECT_NE(o.err.find("\norvanta-split: " + dir.file("NoExtension") +
                       ": Invalid procedure call or argument: the file name has no extension"),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.out.find("Good.pptx: 2 pieces\n"), std::string::npos) << o.out;
  EXPECT_EQ(sortedNamesIn(dir.file("out")), (std::vector<std::string>{"Good-0001.pptx", "Good-0002.pptx"}));
}

// Memory that runs out is said to have run out, once for the deck, whatever
// ran short (an allocation, libzip, a writing thread's stack); the program
// neither hangs nor blames the file. One slide of millions of tiny shapes
// takes a few hundred megabytes to rewrite; the same deck without the limit
// is cut, so the limit alone explains the message.
TEST(CommandLine, memoryThatRunsOutIsSaidOnceForTheDeck) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer reserves more address space than any limit this test can set";
#endif
  TempDir dir, limitedOut, freeOut;
  TestDeck deck = plainDeck(3);
  std::string shapes;
  shapes.reserve(2500000 * 7);
  for (int i = 0; i < 2500000; ++i) shapes += "<p:sp/>";
  deck.slides[1].extraShapes = std::move(shapes);
  // A background of its own: the slide is parsed and written anew.
  deck.slides[1].background = "<p:bgPr><a:solidFill><a:srgbClr val=\"336699\"/></a:solidFill><a:effectLst/></p:bgPr>";
  writeDeck(deck, dir.file("Big.pptx"));

  Program limited({"--json", "--every", "1", "--out", limitedOut.path(), dir.file("Big.pptx")}, {}, rlim_t{200} << 20);
  const Outcome o = limited.finish(std::chrono::seconds(120));
  ASSERT_TRUE(o.ended) << "hung when memory ran out\n" << o.err;
  EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 1) << o.status << "\n" << o.err;
  EXPECT_EQ(o.err,
            "orvanta-split: " + dir.file("Big.pptx") + ": There is not enough memory to split this presentation\n");
  EXPECT_EQ(count(o.out, "\"kind\":\"out-of-memory\""), 1) << o.out;
  for (const std::string& name : sortedNamesIn(limitedOut.path())) EXPECT_FALSE(isTemporary(name)) << name;

  Program unlimited({"--every", "1", "--out", freeOut.path(), dir.file("Big.pptx")});
  const Outcome u = unlimited.finish(std::chrono::seconds(120));
  EXPECT_TRUE(WIFEXITED(u.status) && WEXITSTATUS(u.status) == 0) << u.status << "\n" << u.err;
  EXPECT_EQ(sortedNamesIn(freeOut.path()).size(), 3u) << u.err;
}

TEST(CommandLine, pathsThatAreNotWhatTheySeemAreDescribedInPlainWords) {
  TempDir dir;
  std::ofstream(dir.file("notes.txt")) << "a file, not a folder";
  writeDeck(plainDeck(1), dir.file("Deck.pptx"));

  Outcome o = Program({"--out", dir.file("notes.txt"), dir.file("Deck.pptx")}).finish();
  EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 2) << o.status;
  EXPECT_EQ(o.err, "orvanta-split: the output folder " + dir.file("notes.txt") + " is a regular file, not a folder\n");

  o = Program({"--out", dir.path(), dir.file("notes.txt/Deck.pptx"), dir.file("Missing.pptx")}).finish();
  EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 1) << o.status;
  EXPECT_EQ(
      o.err.rfind("orvanta-split: " + dir.file("notes.txt/Deck.pptx") + ": The file " +
                      dir.file("notes.txt/Deck.pptx") + " cannot be reached: a part of its path is not a folder\n",
                  0),
      0u)
      << o.err;
  EXPECT_NE(o.err.find("\norvanta-split: " + dir.file("Missing.pptx") + ": The file " + dir.file("Missing.pptx") +
                       " does not exist\n"),
            std::string::npos)
      << o.err;
}

}  // namespace

namespace {

// Two decks of one name from two folders, and a listed deck named as a piece
// of another: within one run no piece replaces either, with or without
// -j, and the later deck in the list is the one refused.
TEST(CommandLine, aPieceNeverReplacesAPieceOfTheSameRunNorAListedDeck) {
  TempDir dir;
  fs::create_directories(dir.file("a"));
  fs::create_directories(dir.file("b"));
  writeDeck(plainDeck(3), dir.file("a/Deck.pptx"));
  writeDeck(plainDeck(5), dir.file("b/Deck.pptx"));
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    const std::string out = dir.file(std::string("out-") + jobs);
    fs::create_directories(out);
    writeDeck(plainDeck(4), out + "/A-0001.pptx");  // the user's own deck, listed
    writeDeck(plainDeck(2), dir.file("A.pptx"));
    const std::string mine = readFile(out + "/A-0001.pptx");

    const Outcome o = Program({"-j", jobs, "--every", "1", "--out", out, dir.file("a/Deck.pptx"),
                               dir.file("b/Deck.pptx"), dir.file("A.pptx"), out + "/A-0001.pptx"})
                          .finish();
    ASSERT_TRUE(o.ended);
    EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 1) << o.status << "\n" << o.err;
    // One message for each refused deck, naming both files and the way out.
    EXPECT_EQ(count(o.err, "\norvanta-split: ") + (o.err.rfind("orvanta-split: ", 0) == 0 ? 1 : 0), 2) << o.err;
    EXPECT_NE(o.err.find("Deck.pptx: Its piece " + out + "/Deck-0001.pptx would replace"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(dir.file("a/Deck.pptx")), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("A.pptx: Its piece " + out + "/A-0001.pptx would replace " + out + "/A-0001.pptx"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(count(o.err, "another output folder"), 2) << o.err;

    // The first deck's three pieces, the user's file untouched, and the listed
    // deck cut in turn.
    EXPECT_EQ(sortedNamesIn(out),
              (std::vector<std::string>{"A-0001-0001.pptx", "A-0001-0002.pptx", "A-0001-0003.pptx", "A-0001-0004.pptx",
                                        "A-0001.pptx", "Deck-0001.pptx", "Deck-0002.pptx", "Deck-0003.pptx"}));
    EXPECT_EQ(readFile(out + "/A-0001.pptx"), mine);
    EXPECT_NE(o.out.find("a/Deck.pptx: 3 pieces\n"), std::string::npos) << o.out;
  }
}

}  // namespace

namespace {

// After a hard kill the temporary file of the piece being written stays;
// the next cut into that folder removes what it can prove its own and dead
// (a name only the writer gives, and a lock no one holds), and nothing else:
// not a user's file that merely looks alike, however old, nor one a
// running cut holds.
std::vector<std::string> temporariesIn(const std::string& folder) {
  std::vector<std::string> found;
  for (const std::string& name : sortedNamesIn(folder)) {
    if (isTemporary(name)) found.push_back(name);
  }
  return found;
}

// Returns once a temporary piece is seen in `out`, or the program ended,
// or a minute passed.
void waitForTemporary(Program& program, const std::string& out) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (temporariesIn(out).empty() && program.running() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

TEST(CommandLine, aLaterCutRemovesTemporaryFilesThatAreProvablyOursAndDead) {
  TempDir dir;
  writeDeck(heavyDeck(300), dir.file("Heavy.pptx"));
  writeDeck(plainDeck(2), dir.file("Deck.pptx"));
  const std::string out = dir.file("out");
  fs::create_directories(out);
  // Hard-killed cuts leave their temporary pieces, ours beyond doubt. Each
  // cut sweeps the folder it writes into, so they are killed elsewhere.
  for (int attempt = 0; attempt < 20 && temporariesIn(out).size() < 2; ++attempt) {
    const std::string killed = dir.file("killed-" + std::to_string(attempt));
    fs::create_directories(killed);
    Program program({"--every", "1", "--out", killed, dir.file("Heavy.pptx")});
    waitForTemporary(program, killed);
    kill(program.pid(), SIGKILL);
    program.finish();
    for (const std::string& name : temporariesIn(killed)) fs::rename(killed + "/" + name, out + "/" + name);
  }
  const std::vector<std::string> dead = temporariesIn(out);
  ASSERT_GE(dead.size(), 2u) << "no cut was killed while writing";
  auto make = [&](const std::string& name) {
    std::ofstream(out + "/" + name) << "a user's file";
    const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
    utimensat(AT_FDCWD, (out + "/" + name).c_str(), times, 0);
  };
  const std::vector<std::string> users{".mydoc.txt.orvanta-tmp-abcdef", ".Deck-0007.pptx.orvanta-tmp-AbC123",
                                       ".orvanta-tmp-Zz9Yy8Xx7Ww6", ".Deck-0001.pptx.orvanta-tmp-abc",
                                       "Deck-0009.pptx.orvanta-tmp-AbC123"};
  for (const std::string& name : users) make(name);
  // A look-alike of one of ours, one letter changed.
  std::string changed = dead[0];
  changed.back() = changed.back() == 'a' ? 'b' : 'a';
  make(changed);
  fs::create_directory(out + "/.Dir.pptx.orvanta-tmp-Dir001");
  // One of ours that a running cut holds stays too.
  const int held = open((out + "/" + dead[1]).c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  const Outcome o = Program({"--every", "1", "--out", out, dir.file("Deck.pptx")}).finish();
  close(held);
  EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0) << o.err;
  const std::vector<std::string> left = sortedNamesIn(out);
  for (const std::string& name : users) EXPECT_TRUE(fs::exists(out + "/" + name)) << name;
  EXPECT_TRUE(fs::exists(out + "/" + changed)) << changed;
  EXPECT_TRUE(fs::is_directory(out + "/.Dir.pptx.orvanta-tmp-Dir001"));
  EXPECT_TRUE(fs::exists(out + "/" + dead[1])) << "a held temporary was removed";
  EXPECT_FALSE(fs::exists(out + "/" + dead[0])) << "a dead temporary stayed";
  for (std::size_t i = 2; i < dead.size(); ++i) EXPECT_FALSE(fs::exists(out + "/" + dead[i])) << dead[i];
  EXPECT_TRUE(fs::exists(out + "/Deck-0001.pptx") && fs::exists(out + "/Deck-0002.pptx"));
}

// A cut stopped while it writes a piece (Ctrl-Z, SIGSTOP), however long,
// keeps its temporary file through another cut's sweep of the folder, and
// finishes whole once continued.
TEST(CommandLine, aPausedCutKeepsItsPieceWhileAnotherCutSweepsTheFolder) {
  TempDir dir;
  writeDeck(heavyDeck(60), dir.file("Paused.pptx"));
  writeDeck(plainDeck(2), dir.file("Other.pptx"));
  const std::string out = dir.file("out");
  fs::create_directories(out);
  Program paused({"--every", "1", "--out", out, dir.file("Paused.pptx")});
  std::vector<std::string> stoppedWith;
  for (int attempt = 0; attempt < 200 && stoppedWith.empty() && paused.running(); ++attempt) {
    waitForTemporary(paused, out);
    kill(paused.pid(), SIGSTOP);
    // Stopped, the cut may have just renamed the piece it was writing.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stoppedWith = temporariesIn(out);
    if (stoppedWith.empty()) kill(paused.pid(), SIGCONT);
  }
  ASSERT_FALSE(stoppedWith.empty()) << "the cut was never stopped while writing";
  // As if paused for an hour.
  for (const std::string& name : stoppedWith) {
    const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
    utimensat(AT_FDCWD, (out + "/" + name).c_str(), times, 0);
  }
  const Outcome other = Program({"--every", "1", "--out", out, dir.file("Other.pptx")}).finish();
  EXPECT_TRUE(WIFEXITED(other.status) && WEXITSTATUS(other.status) == 0) << other.err;
  for (const std::string& name : stoppedWith) EXPECT_TRUE(fs::exists(out + "/" + name)) << name;
  kill(paused.pid(), SIGCONT);
  const Outcome o = paused.finish();
  EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0) << o.err;
  EXPECT_TRUE(temporariesIn(out).empty());
  for (int i = 1; i <= 60; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Paused-%04d.pptx", i);
    EXPECT_TRUE(checkPackage(out + "/" + name).empty()) << name;
  }
}

// A temporary piece that another program removes while the cut is paused
// costs that piece alone, and the message says what happened, not that the
// folder is gone.
TEST(CommandLine, aTemporaryPieceRemovedByAnotherProgramCostsOnlyThatPiece) {
  TempDir dir;
  writeDeck(heavyDeck(60), dir.file("Paused.pptx"));
  const std::string out = dir.file("out");
  fs::create_directories(out);
  Program paused({"--every", "1", "--out", out, dir.file("Paused.pptx")});
  std::vector<std::string> stoppedWith;
  for (int attempt = 0; attempt < 200 && stoppedWith.empty() && paused.running(); ++attempt) {
    waitForTemporary(paused, out);
    kill(paused.pid(), SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stoppedWith = temporariesIn(out);
    if (stoppedWith.empty()) kill(paused.pid(), SIGCONT);
  }
  ASSERT_FALSE(stoppedWith.empty()) << "the cut was never stopped while writing";
  for (const std::string& name : stoppedWith) fs::remove(out + "/" + name);
  kill(paused.pid(), SIGCONT);
  const Outcome o = paused.finish();
  EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) != 0) << o.err;
  EXPECT_NE(o.err.find("its unfinished file was removed by another program while it was being written"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(o.err.find("does not exist any more"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("the rest of the presentation is not split"), std::string::npos) << o.err;
  // Every other piece is there, whole.
  EXPECT_EQ(sortedNamesIn(out).size(), 60u - stoppedWith.size());
  EXPECT_TRUE(temporariesIn(out).empty());
}

}  // namespace

namespace {

// More decks at once than the descriptor limit allows: the decks wait their
// turn instead of failing with "Too many open files".
TEST(CommandLine, decksBeyondTheDescriptorLimitWaitTheirTurn) {
  TempDir dir;
  std::vector<std::string> args{"-j", "40", "--every", "2", "--out", dir.path()};
  for (int i = 0; i < 30; ++i) {
    const std::string deck = dir.file("Deck" + std::to_string(i) + ".pptx");
    writeDeck(plainDeck(3), deck);
    args.push_back(deck);
  }
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit few = before;
  few.rlim_cur = 48;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
  Program program(args);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
  const Outcome o = program.finish();
  EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0) << o.err;
  EXPECT_EQ(count(o.out, ": 2 pieces\n"), 30) << o.out << o.err;
  EXPECT_EQ(sortedNamesIn(dir.path()).size(), 30u + 60u);
}

}  // namespace

namespace {

// Ctrl-C under -j: a deck finished before it keeps its line even when an
// earlier deck of the list is the one stopped, and the stopped deck says so.
TEST(CommandLine, decksStoppedUnderJobsLeaveTheLinesOfFinishedDecks) {
  TempDir dir;
  writeDeck(heavyDeck(300), dir.file("Heavy.pptx"));
  writeDeck(plainDeck(2), dir.file("Small.pptx"));
  const std::string out = dir.file("out");
  fs::create_directories(out);
  Program program({"-j", "2", "--every", "1", "--out", out, dir.file("Heavy.pptx"), dir.file("Small.pptx")});
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto seen = [&](const std::string& name) { return fs::exists(out + "/" + name); };
  while (!(seen("Small-0002.pptx") && seen("Heavy-0002.pptx")) && program.running() &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The small deck's two slides were done long before the heavy deck's
  // tenth piece; a deck still finishing is stopped with the others.
  while (!seen("Heavy-0010.pptx") && program.running() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(program.running()) << "the heavy deck was cut before the signal";
  ASSERT_EQ(kill(program.pid(), SIGINT), 0);
  const Outcome o = program.finish();
  ASSERT_TRUE(o.ended);
  EXPECT_TRUE(WIFSIGNALED(o.status) && WTERMSIG(o.status) == SIGINT) << o.status;
  EXPECT_NE(o.out.find("Small.pptx: 2 pieces\n"), std::string::npos) << o.out << o.err;
  EXPECT_NE(o.err.find("Heavy.pptx: stopped before it was finished"), std::string::npos) << o.err;
  for (const std::string& name : sortedNamesIn(out)) EXPECT_FALSE(isTemporary(name)) << name;
}

}  // namespace

namespace {

bool holds(const std::string& piece, const std::string& entry) {
  return readFile(piece).find(entry) != std::string::npos;
}

std::vector<std::string> hiddenIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : sortedNamesIn(folder)) {
    if (name[0] == '.') names.push_back(name);
  }
  return names;
}

// Waits until `path` exists or the program has ended.
void waitFor(Program& program, const std::string& path) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(path) && program.running() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Two runs into one folder at the same time behave as one run: the one that
// comes second is refused for a name the other holds, writes nothing of its
// deck and exits with 1, while the first goes on undisturbed. Once the first
// has ended, a run replaces its pieces as it replaces any older file.
TEST(CommandLine, twoRunsIntoOneFolderAtOnceAreOneRun) {
  TempDir dir;
  fs::create_directories(dir.file("a"));
  fs::create_directories(dir.file("b"));
  const std::string out = dir.file("out");
  fs::create_directories(out);
  writeDeck(heavyDeck(150), dir.file("a/Deck.pptx"));
  writeDeck(plainDeck(4), dir.file("b/Deck.pptx"));

  Program first({"--every", "1", "--out", out, dir.file("a/Deck.pptx")});
  waitFor(first, out + "/Deck-0001.pptx");
  ASSERT_TRUE(first.running()) << "the first run ended before the second began";
  const Outcome second = Program({"--every", "1", "--out", out, dir.file("b/Deck.pptx")}).finish();
  ASSERT_TRUE(first.running()) << "the runs did not overlap";
  EXPECT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 1) << second.status << second.err;
  EXPECT_NE(second.err.find("Its piece " + out + "/Deck-0001.pptx would replace the piece of the same name of " +
                            dir.file("a/Deck.pptx")),
            std::string::npos)
      << second.err;
  EXPECT_EQ(count(second.err, "another output folder"), 1) << second.err;

  const Outcome o = first.finish();
  EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0) << o.err;
  const std::vector<std::string> pieces = sortedNamesIn(out);
  ASSERT_EQ(pieces.size(), 150u) << "nothing but the first run's pieces, and none of its claims";
  for (const std::string& piece : pieces) EXPECT_TRUE(holds(out + "/" + piece, "ppt/media/image1.png")) << piece;

  const Outcome later = Program({"--every", "1", "--out", out, dir.file("b/Deck.pptx")}).finish();
  EXPECT_TRUE(WIFEXITED(later.status) && WEXITSTATUS(later.status) == 0) << later.err;
  EXPECT_FALSE(holds(out + "/Deck-0001.pptx", "ppt/media/image1.png"));
  EXPECT_TRUE(holds(out + "/Deck-0005.pptx", "ppt/media/image1.png"));
}

// Every signal that ends a program by default, with -j or without: the run
// ends by it, leaves nothing in its temporary folder nor a hidden file in
// the output folder, and nothing of it writes on afterwards.
TEST(CommandLine, everyTerminatingSignalEndsTheWholeRunAndLeavesNothingBehind) {
  TempDir dir;
  writeDeck(heavyDeck(80), dir.file("One.pptx"));
  writeDeck(heavyDeck(80), dir.file("Two.pptx"));
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF,
                  SIGIO, SIGPWR, SIGRTMIN, SIGRTMAX, SIGKILL}) {
    for (const char* jobs : {"1", "2"}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + ", -j " + jobs);
      const std::string tag = std::to_string(sig) + "-" + jobs;
      const std::string tmp = dir.file("tmp-" + tag), out = dir.file("out-" + tag);
      fs::create_directories(tmp);
      fs::create_directories(out);
      Program program({"-j", jobs, "--every", "1", "--out", out, dir.file("One.pptx"), dir.file("Two.pptx")}, tmp);
      waitFor(program, out + "/One-0002.pptx");
      ASSERT_TRUE(program.running()) << "the run was over before the signal";
      ASSERT_EQ(kill(program.pid(), sig), 0);
      const Outcome o = program.finish();
      ASSERT_TRUE(o.ended);
      EXPECT_TRUE(WIFSIGNALED(o.status) && WTERMSIG(o.status) == sig) << o.status << "\n" << o.err;
      EXPECT_TRUE(fs::is_empty(tmp)) << sortedNamesIn(tmp).front();
      const std::size_t written = sortedNamesIn(out).size();
      EXPECT_LT(written, 160u);
      if (sig != SIGKILL) {
        EXPECT_EQ(hiddenIn(out), std::vector<std::string>{});
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_EQ(sortedNamesIn(out).size(), written) << "something of the run wrote on";
    }
  }
}

// A file name in another encoding than UTF-8 is the same bytes all the way
// to its pieces, and shown with its odd bytes escaped.
TEST(CommandLine, aFileNameThatIsNotUtf8IsCutAndShownEscaped) {
  TempDir dir;
  const std::string out = dir.file("out\xe9");
  fs::create_directories(out);
  writeDeck(plainDeck(2), dir.file("bad\xff\xfeutf8.pptx"));
  const Outcome o =
      Program({"--every", "1", "--out", out, dir.file("bad\xff\xfeutf8.pptx"), dir.file("gone\xff.pptx")}).finish();
  EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 1) << o.err;
  EXPECT_EQ(sortedNamesIn(out), (std::vector<std::string>{"bad\xff\xfeutf8-0001.pptx", "bad\xff\xfeutf8-0002.pptx"}));
  for (const std::string& piece : sortedNamesIn(out)) EXPECT_TRUE(checkPackage(out + "/" + piece).empty()) << piece;
  EXPECT_NE(o.out.find("bad\\xff\\xfeutf8.pptx: 2 pieces\n"), std::string::npos) << o.out;
  EXPECT_NE(o.err.find("gone\\xff.pptx: The file "), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("gone\\xff.pptx does not exist"), std::string::npos) << o.err;
  const Outcome plan = Program({"--dry-run", "--every", "1", "--out", out, dir.file("bad\xff\xfeutf8.pptx")}).finish();
  EXPECT_NE(plan.out.find("out\\xe9/bad\\xff\\xfeutf8-0002.pptx: slide 2\n"), std::string::npos) << plan.out;
}

}  // namespace

namespace {

std::vector<std::string> privateFoldersIn(const std::string& tmp) {
  std::vector<std::string> found;
  for (const std::string& name : sortedNamesIn(tmp)) {
    if (name.rfind("orvanta-", 0) == 0) found.push_back(name);
  }
  return found;
}

// A 97-2003 deck goes through LibreOffice in a private folder of $TMPDIR:
// a stop by signal removes it, and the one a hard kill leaves is removed by
// the next run, which leaves a look-alike it cannot prove dead alone.
TEST(CommandLine, theLibreOfficeRouteLeavesNoPrivateFolderBehind) {
  if (!fs::exists("/usr/bin/soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  const std::string deck = std::string(ORVANTA_CORPUS_DIR) + "/legacy/37625.ppt";
  TempDir dir;
  for (int sig : {SIGTERM, SIGINT, SIGUSR1, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    const std::string tmp = dir.file("tmp-" + std::to_string(sig)), out = dir.file("out-" + std::to_string(sig));
    fs::create_directories(tmp);
    fs::create_directories(out);
    Program program({"--every", "3", "--out", out, deck}, tmp);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (privateFoldersIn(tmp).empty() && program.running() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Well into LibreOffice's work.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(program.running()) << "the cut was over before the signal";
    ASSERT_EQ(kill(program.pid(), sig), 0);
    const Outcome o = program.finish();
    ASSERT_TRUE(o.ended);
    EXPECT_TRUE(WIFSIGNALED(o.status) && WTERMSIG(o.status) == sig) << o.status << "\n" << o.err;
    if (sig != SIGKILL) {
      EXPECT_EQ(sortedNamesIn(tmp), std::vector<std::string>{});
      EXPECT_EQ(hiddenIn(out), std::vector<std::string>{});
      continue;
    }
    ASSERT_EQ(privateFoldersIn(tmp).size(), 1u);
    fs::create_directories(tmp + "/orvanta-Keep01");  // no owner's mark: not provably ours
    writeDeck(plainDeck(1), dir.file("Next.pptx"));
    const Outcome next = Program({"--out", out, dir.file("Next.pptx")}, tmp).finish();
    EXPECT_TRUE(WIFEXITED(next.status) && WEXITSTATUS(next.status) == 0) << next.err;
    EXPECT_EQ(sortedNamesIn(tmp), std::vector<std::string>{"orvanta-Keep01"});
  }
}

}  // namespace
