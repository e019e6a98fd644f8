// Faults during a cut: one message per fault, each naming its deck; a fault
// that ends a deck's cut leaves the next deck to be cut as usual; pieces
// appear whole, with the usual mode, whatever the length of their names.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "cutter.h"
#include "deck_builder.h"
#include "package_checks.h"
#include "piece_writer.h"
#include "recording_host.h"

namespace fs = std::filesystem;
using namespace orvanta;
using namespace orvanta::testing;

namespace {

class CallbackHost : public RecordingHost {
 public:
  void slideTaken(int taken, int count) override {
    RecordingHost::slideTaken(taken, count);
    if (onSlide) onSlide(taken);
  }
  std::function<void(int)> onSlide;
};

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// A fault met while pieces are being written on other threads may belong to
// those pieces: as many fewer may be saved than in the foreground, and the
// fault is still reported once.
class CutFaultsWhileWriting : public ::testing::TestWithParam<bool> {
 protected:
  ScopedPieceWriting writing{GetParam()};
  const size_t inFlight = GetParam() ? engine::PieceWriter().capacity() : 0;
  // Of `n` pieces begun, at least this many were saved before a fault.
  size_t savedOfAtLeast(size_t n) const { return n > inFlight ? n - inFlight : 0; }
};

INSTANTIATE_TEST_SUITE_P(PieceWriting, CutFaultsWhileWriting, ::testing::Bool(), PieceWritingName);

TEST_P(CutFaultsWhileWriting, aSourceTruncatedDuringTheCutIsReportedOnceAndTheNextDeckIsCut) {
  TempDir dir;
  writeDeck(plainDeck(60), dir.file("Long.pptx"));
  writeDeck(plainDeck(3), dir.file("Next.pptx"));
  fs::create_directories(dir.file("out"));
  const auto size = fs::file_size(dir.file("Long.pptx"));
  CallbackHost host;
  host.onSlide = [&](int taken) {
    if (taken == 10) fs::resize_file(dir.file("Long.pptx"), size / 2);
  };
  CutFileByInterval(dir.file("Long.pptx"), 1, dir.file("out") + "/", host);
  ASSERT_EQ(host.messages.size(), 1u) << host.allMessages();
  EXPECT_TRUE(startsWith(host.messages[0],
                         "Long.pptx: The presentation was changed on disk while it was being split and can no "
                         "longer be read; the rest of it is not split\r\n"))
      << host.messages[0];
  EXPECT_GE(host.saved.size(), savedOfAtLeast(10));
  EXPECT_LT(host.saved.size(), 60u);
  for (const std::string& piece : host.saved) EXPECT_TRUE(checkPackage(piece).empty()) << piece;
  EXPECT_EQ(host.frontCalls, 1);

  host.onSlide = nullptr;
  const size_t longPieces = host.saved.size();
  CutFileByInterval(dir.file("Next.pptx"), 1, dir.file("out") + "/", host);
  EXPECT_EQ(host.messages.size(), 1u) << host.allMessages();
  EXPECT_EQ(host.saved.size(), longPieces + 3);
  EXPECT_EQ(sortedNamesIn(dir.file("out")).size(), longPieces + 3) << "nothing but pieces in the folder";
}

TEST_P(CutFaultsWhileWriting, anOutputFolderRemovedDuringTheCutIsReportedOnce) {
  TempDir dir;
  writeDeck(plainDeck(20), dir.file("Deck.pptx"));
  fs::create_directories(dir.file("out"));
  CallbackHost host;
  host.onSlide = [&](int taken) {
    if (taken == 4) fs::rename(dir.file("out"), dir.file("moved"));
  };
  CutFileByInterval(dir.file("Deck.pptx"), 1, dir.file("out") + "/", host);
  ASSERT_EQ(host.steps(), std::vector<int>{216}) << host.allMessages();
  // Pieces being written when the folder went may have been finished.
  EXPECT_GE(host.saved.size(), savedOfAtLeast(4));
  EXPECT_LE(host.saved.size(), 4u);
  // The first piece not saved is the one reported; pieces written at once
  // may finish out of order, so a later one may have been saved.
  int firstMissing = 1;
  while (std::count(host.saved.begin(), host.saved.end(),
                    dir.file("out/Deck-000" + std::to_string(firstMissing) + ".pptx")) > 0) {
    ++firstMissing;
  }
  const std::string failed = "out/Deck-000" + std::to_string(firstMissing) + ".pptx";
  // A piece begun before the folder went finds it gone only when it is
  // to take its name.
  const std::string gone = "Deck.pptx: The file " + dir.file(failed) + " cannot be written: the folder " +
                           dir.file("out") + " does not exist";
  EXPECT_TRUE(startsWith(host.messages[0], gone + " (No such file or directory); the rest of the presentation is "
                                                  "not split\r\n") ||
              (GetParam() && startsWith(host.messages[0], gone + " any more (No such file or directory); the rest "
                                                                 "of the presentation is not split\r\n")))
      << host.messages[0];
  EXPECT_EQ(sortedNamesIn(dir.file("moved")).size(), host.saved.size()) << "no temporary file is left behind";
}

// Another deck renamed over the source while it is cut changes nothing of
// the cut: the cut reads on from the file it opened, on every thread.
TEST_P(CutFaultsWhileWriting, aDeckRenamedOverTheSourceDuringTheCutLeavesThePiecesAsTheyWere) {
  TempDir dir;
  writeDeck(plainDeck(12), dir.file("Deck.pptx"));
  // The same bytes, zip dates included: pieces carry the source's dates.
  fs::copy_file(dir.file("Deck.pptx"), dir.file("copy.pptx"));
  writeDeck(plainDeck(2), dir.file("Other.pptx"));
  fs::create_directories(dir.file("out"));
  fs::create_directories(dir.file("unmoved"));
  CallbackHost host;
  host.onSlide = [&](int taken) {
    if (taken == 2) fs::rename(dir.file("Other.pptx"), dir.file("Deck.pptx"));
  };
  CutFileByInterval(dir.file("Deck.pptx"), 1, dir.file("out") + "/", host);
  EXPECT_EQ(host.messages, std::vector<std::string>{}) << host.allMessages();
  ASSERT_EQ(host.saved.size(), 12u);

  fs::rename(dir.file("copy.pptx"), dir.file("Deck.pptx"));
  RecordingHost unmoved;
  CutFileByInterval(dir.file("Deck.pptx"), 1, dir.file("unmoved") + "/", unmoved);
  ASSERT_EQ(unmoved.messages, std::vector<std::string>{}) << unmoved.allMessages();
  const std::vector<std::string> names = sortedNamesIn(dir.file("unmoved"));
  ASSERT_EQ(names.size(), 12u);
  EXPECT_EQ(sortedNamesIn(dir.file("out")), names);
  for (const std::string& name : names) {
    EXPECT_EQ(readFile(dir.file("out/" + name)), readFile(dir.file("unmoved/" + name))) << name;
  }
}

// The child's file-size limit stands in for a full disk: a write beyond it
// fails (EFBIG) as one on a full disk does (ENOSPC), without filling a real
// disk or needing a device of its own.
TEST(CutFaults, aFullOutputFolderIsReportedOnceAndLeavesNoPartialFile) {
  TempDir dir;
  writeDeck(plainDeck(8), dir.file("Big.pptx"));
  writeDeck(plainDeck(2), dir.file("Small.pptx"));
  fs::create_directories(dir.file("out"));
  const std::string out = dir.file("out") + "/";
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeFds[0]);
    signal(SIGXFSZ, SIG_IGN);
    rlimit usual{};
    getrlimit(RLIMIT_FSIZE, &usual);
    rlimit small = usual;
    small.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    RecordingHost host;
    CutFileByInterval(dir.file("Big.pptx"), 1, out, host);
    setrlimit(RLIMIT_FSIZE, &usual);
    const size_t afterBig = host.messages.size();
    CutFileByInterval(dir.file("Small.pptx"), 1, out, host);
    std::ostringstream report;
    report << afterBig << ' ' << host.messages.size() << ' ' << host.saved.size() << '\n'
           << (host.messages.empty() ? std::string() : host.messages[0]);
    const std::string text = report.str();
    const bool written = write(pipeFds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    _exit(written ? 0 : 1);
  }
  close(pipeFds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  std::istringstream report(text);
  size_t afterBig = 0, afterSmall = 0, saved = 0;
  report >> afterBig >> afterSmall >> saved;
  std::string firstMessage = text.substr(text.find('\n') + 1);
  EXPECT_EQ(afterBig, 1u) << firstMessage;
  EXPECT_EQ(afterSmall, 1u);
  EXPECT_EQ(saved, 2u);
  EXPECT_TRUE(startsWith(firstMessage, "Big.pptx: The file " + out +
                                           "Big-0001.pptx cannot be written: it is larger than the disk or the "
                                           "file-size limit allows (File too large); the rest of the presentation "
                                           "is not split\r\nin Orvanta11/7/2013.Powerpoint.CutFileByInterval at "
                                           "line 216\r\r"))
      << firstMessage;
  EXPECT_EQ(sortedNamesIn(dir.file("out")), (std::vector<std::string>{"Small-0001.pptx", "Small-0002.pptx"}));
}

TEST(CutFaults, theSameFailureForEveryPieceIsShownOnceAndThenCounted) {
  TempDir dir;
  TestDeck deep = plainDeck(6);
  std::string nest;
  for (int i = 0; i < 5000; ++i) nest += "<a:x>";
  for (int i = 0; i < 5000; ++i) nest += "</a:x>";
  for (TestSlide& s : deep.slides) {
    s.extraShapes =
        "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"d\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>" + nest + "</p:sp>";
  }
  writeDeck(deep, dir.file("Deep.pptx"));
  RecordingHost host;
  CutFileByInterval(dir.file("Deep.pptx"), 1, dir.path() + "/", host);
  const std::string what =
      "Deep.pptx: The presentation is damaged: an XML part is nested too deeply to be a real presentation part";
  ASSERT_EQ(host.steps(), (std::vector<int>{216, 216})) << host.allMessages();
  EXPECT_TRUE(startsWith(host.messages[0], what + "\r\n")) << host.messages[0];
  EXPECT_TRUE(startsWith(host.messages[1], what + " (the same failure occurred 5 more times)\r\n")) << host.messages[1];
  EXPECT_TRUE(host.saved.empty());
}

TEST(CutFaults, piecesGetTheUsualModeAndReplaceASymbolicLinkNotItsTarget) {
  TempDir dir;
  writeDeck(plainDeck(2), dir.file("Deck.pptx"));
  fs::create_directories(dir.file("out"));
  std::ofstream(dir.file("elsewhere.bin")) << "not a piece";
  ASSERT_EQ(chmod(dir.file("elsewhere.bin").c_str(), 0755), 0);
  fs::create_symlink(dir.file("elsewhere.bin"), dir.file("out/Deck-0001.pptx"));
  RecordingHost host;
  const mode_t usualMask = umask(027);
  CutFileByInterval(dir.file("Deck.pptx"), 1, dir.file("out") + "/", host);
  umask(usualMask);
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  for (const char* piece : {"out/Deck-0001.pptx", "out/Deck-0002.pptx"}) {
    struct stat st {};
    ASSERT_EQ(lstat(dir.file(piece).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << piece;
    EXPECT_EQ(st.st_mode & 07777, 0640u) << piece;
    EXPECT_TRUE(checkPackage(dir.file(piece)).empty()) << piece;
  }
  struct stat target {};
  ASSERT_EQ(stat(dir.file("elsewhere.bin").c_str(), &target), 0);
  EXPECT_EQ(target.st_mode & 07777, 0755u);
  EXPECT_EQ(readFile(dir.file("elsewhere.bin")), "not a piece");
}

TEST(CutFaults, sourceNamesUpToTheLongestThatGivesLegalPieceNamesAreCut) {
  TempDir dir;
  fs::create_directories(dir.file("out"));
  const long nameMax = pathconf(dir.file("out").c_str(), _PC_NAME_MAX);
  ASSERT_GT(nameMax, 20);
  // "-0001" makes a piece name 5 bytes longer than its source's.
  for (size_t length : {static_cast<size_t>(nameMax) - 11, static_cast<size_t>(nameMax) - 5}) {
    SCOPED_TRACE(length);
    const std::string base(length - 5, 'D');
    // The deck builder's zip library adds to the name while writing.
    writeDeck(plainDeck(2), dir.file("short.pptx"));
    fs::rename(dir.file("short.pptx"), dir.file(base + ".pptx"));
    RecordingHost host;
    CutFileByInterval(dir.file(base + ".pptx"), 1, dir.file("out") + "/", host);
    EXPECT_TRUE(host.messages.empty()) << host.allMessages();
    EXPECT_EQ(sortedNamesIn(dir.file("out")), (std::vector<std::string>{base + "-0001.pptx", base + "-0002.pptx"}));
    fs::remove_all(dir.file("out"));
    fs::create_directories(dir.file("out"));
  }
}

TEST(CutFaults, aSourceThatCannotBeReachedIsReportedInsteadOfAwaited) {
  TempDir dir;
  std::ofstream(dir.file("notes.txt")) << "a file, not a folder";
  RecordingHost host;
  host.onWait = [](const std::string&) { return true; };  // as the window waits
  CutFileByInterval(dir.file("notes.txt/Deck.pptx"), 1, dir.path() + "/", host);
  EXPECT_EQ(host.waits, 0);
  ASSERT_EQ(host.steps(), std::vector<int>{100});
  EXPECT_TRUE(startsWith(host.messages[0], "Deck.pptx: The file " + dir.file("notes.txt/Deck.pptx") +
                                               " cannot be reached: a part of its path is not a folder\r\n"))
      << host.messages[0];
  EXPECT_EQ(host.frontCalls, 1);
}

TEST(CutFaults, aNamedPipeNamedLikeADeckIsReportedWithoutWaitingForIt) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("Deck.pptx").c_str(), 0644), 0);
  // Opening the pipe would wait for a writer forever; the child's alarm
  // turns such a hang into a failed test.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(30);
    RecordingHost host;
    CutFileByInterval(dir.file("Deck.pptx"), 1, dir.path() + "/", host);
    const bool ok = host.steps() == std::vector<int>{116} &&
                    startsWith(host.messages[0],
                               "Deck.pptx: This is a named pipe, not a presentation file; only files can be split\r\n");
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// One fault, one message: a slide that cannot be read costs one message,
// and the same step failing for many slides of a deck one more, naming the
// first few; the good slides are still cut.
TEST(CutFaults, aDamagedSlideGivesOneMessageAndManyGiveAtMostThreePerDeck) {
  TempDir dir;
  fs::create_directories(dir.file("out"));
  auto cut = [&](const TestDeck& deck, const std::string& name) {
    writeDeck(deck, dir.file(name));
    RecordingHost host;
    CutFileByInterval(dir.file(name), 1, dir.file("out") + "/", host);
    return host;
  };

  TestDeck one = plainDeck(4);
  one.extraEntries["ppt/slides/slide2.xml"] = "<p:sld><unclosed";
  RecordingHost host = cut(one, "One.pptx");
  EXPECT_EQ(host.messages.size(), 1u) << host.allMessages();
  EXPECT_EQ(host.saved.size(), 3u) << host.allMessages();

  TestDeck malformed = plainDeck(200);
  for (int i = 1; i <= 200; i += 1) {
    if (i % 40 != 0) malformed.extraEntries["ppt/slides/slide" + std::to_string(i) + ".xml"] = "<p:sld><unclosed";
  }
  host = cut(malformed, "Malformed.pptx");
  EXPECT_LE(host.messages.size(), 3u) << host.allMessages();
  EXPECT_EQ(host.saved.size(), 5u) << host.allMessages();
  ASSERT_FALSE(host.messages.empty());
  EXPECT_NE(host.messages.back().find("more"), std::string::npos) << host.messages.back();

  TestDeck noLayouts = plainDeck(200);
  for (int i = 1; i <= 200; ++i) {
    if (i % 50 != 0)
      noLayouts.extraEntries["ppt/slides/_rels/slide" + std::to_string(i) + ".xml.rels"] =
          "<?xml version=\"1.0\"?><Relationships "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>";
  }
  host = cut(noLayouts, "NoLayouts.pptx");
  EXPECT_LE(host.messages.size(), 3u) << host.allMessages();
  EXPECT_GE(host.saved.size(), 4u) << host.allMessages();
}

}  // namespace
