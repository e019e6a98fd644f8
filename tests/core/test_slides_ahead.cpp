// Slides checked on a thread of their own ahead of the cut: what is handed
// over, what is left to the cut, how far ahead the thread goes, and that a
// cut whose slides are checked ahead says what a cut without says.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "cutter.h"
#include "deck.h"
#include "deck_builder.h"
#include "package_checks.h"
#include "recording_host.h"
#include "slides_ahead.h"

namespace orvanta::engine {
namespace {

using testing::RecordingHost;
using testing::TempDir;

std::vector<std::string> partNames(int count) {
  std::vector<std::string> parts;
  for (int i = 1; i <= count; ++i) parts.push_back("/ppt/slides/slide" + std::to_string(i) + ".xml");
  return parts;
}

// The facts of a part tell which part they came from: by its number of
// references.
SlideCheck factsNamed(const std::string& part) {
  SlideCheck check;
  check.facts.links.references.push_back(part);
  return check;
}

// Waits (at most a minute, never asserting a duration) until `done`.
template <class F>
bool eventually(F done) {
  for (int i = 0; i < 6000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

TEST(SlidesCheckedAhead, checksGoThroughOnceEachAndFailuresAreLeftToTheCaller) {
  std::mutex m;
  std::multiset<std::string> checked;
  CheckedAhead<SlideCheck> ahead(partNames(6), [&](const std::string& part) -> std::optional<SlideCheck> {
    {
      const std::lock_guard<std::mutex> lock(m);
      checked.insert(part);
    }
    if (part == "/ppt/slides/slide2.xml") return std::nullopt;
    if (part == "/ppt/slides/slide3.xml") throw std::runtime_error("not a slide");
    return factsNamed(part);
  });
  ASSERT_TRUE(eventually([&] {
    const std::lock_guard<std::mutex> lock(m);
    return checked.size() == 6;
  }));
  for (const std::string& part : partNames(6)) {
    const std::optional<SlideCheck> facts = ahead.take(part);
    const bool leftToCaller = part == "/ppt/slides/slide2.xml" || part == "/ppt/slides/slide3.xml";
    ASSERT_EQ(facts.has_value(), !leftToCaller) << part;
    if (facts) EXPECT_EQ(facts->facts.links.references, std::vector<std::string>{part});
    EXPECT_FALSE(ahead.take(part)) << "given twice: " << part;
  }
  EXPECT_FALSE(ahead.take("/ppt/slides/slide7.xml"));
  const std::lock_guard<std::mutex> lock(m);
  const std::vector<std::string> all = partNames(6);
  EXPECT_EQ(checked, std::multiset<std::string>(all.begin(), all.end()));
}

// A part the caller reaches first is the caller's: the thread, busy with
// an earlier one, never checks it; one the thread is on is waited for.
TEST(SlidesCheckedAhead, aPartTheCallerReachesFirstIsPassedOver) {
  std::mutex m;
  std::condition_variable cv;
  bool release = false, firstBegun = false;
  std::multiset<std::string> checked;
  std::vector<std::string> parts = partNames(3);
  parts.push_back("/ppt/slides/slide1.xml");  // listed twice, checked once
  CheckedAhead<SlideCheck> ahead(parts, [&](const std::string& part) -> std::optional<SlideCheck> {
    std::unique_lock<std::mutex> lock(m);
    checked.insert(part);
    if (part == "/ppt/slides/slide1.xml") {
      firstBegun = true;
      cv.notify_all();
      cv.wait(lock, [&] { return release; });
    }
    return factsNamed(part);
  });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return firstBegun; });
  }
  EXPECT_FALSE(ahead.take("/ppt/slides/slide2.xml"));
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::lock_guard<std::mutex> lock(m);
    release = true;
    cv.notify_all();
  });
  const std::optional<SlideCheck> first = ahead.take("/ppt/slides/slide1.xml");
  releaser.join();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->facts.links.references, std::vector<std::string>{"/ppt/slides/slide1.xml"});
  ASSERT_TRUE(eventually([&] {
    const std::lock_guard<std::mutex> lock(m);
    return checked.count("/ppt/slides/slide3.xml") > 0;
  }));
  EXPECT_TRUE(ahead.take("/ppt/slides/slide3.xml"));
  const std::lock_guard<std::mutex> lock(m);
  EXPECT_EQ(checked, (std::multiset<std::string>{"/ppt/slides/slide1.xml", "/ppt/slides/slide3.xml"}));
}

// The thread checks no further ahead than the bound, goes on as parts are
// taken, and stops with its owner however many are left.
TEST(SlidesCheckedAhead, theThreadGoesNoFurtherAheadThanItsBound) {
  constexpr std::size_t bound = CheckedAhead<SlideCheck>::kMaxAhead;
  std::atomic<std::size_t> count{0};
  {
    CheckedAhead<SlideCheck> ahead(partNames(3 * bound), [&](const std::string& part) -> std::optional<SlideCheck> {
      ++count;
      return factsNamed(part);
    });
    ASSERT_TRUE(eventually([&] { return count.load() == bound; })) << count.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(count.load(), bound);
    // Woken once half of what it checked is taken, not before.
    EXPECT_TRUE(ahead.take("/ppt/slides/slide" + std::to_string(bound / 2) + ".xml"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(count.load(), bound);
    EXPECT_TRUE(ahead.take("/ppt/slides/slide" + std::to_string(bound / 2 + 1) + ".xml"));
    ASSERT_TRUE(eventually([&] { return count.load() == bound + bound / 2 + 1; })) << count.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(count.load(), bound + bound / 2 + 1);
  }
  EXPECT_LT(count.load(), 3 * bound);
}

// With the slides checked ahead, a deck whose slides are damaged here and
// there gives the messages, steps and pieces of a cut without.
TEST(SlidesCheckedAhead, aCutSaysWhatItSaysWithoutThem) {
  TempDir dir;
  testing::TestDeck deck = testing::plainDeck(40);
  deck.extraEntries["ppt/slides/slide7.xml"] = "<p:sld xmlns:p=\"urn:x\"><p:cSld>";
  deck.extraEntries["ppt/slides/slide23.xml"] = "<p:sld xmlns:p=\"urn:x\">&nbsp;</p:sld>";
  deck.extraEntries["ppt/slides/slide31.xml"] =
      "<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"/>";
  testing::writeDeck(deck, dir.file("damaged.pptx"));
  auto cut = [&](bool ahead, const std::string& out) {
    SetBackgroundPieceWriting(ahead);
    std::filesystem::create_directories(out);
    RecordingHost host;
    CutFileByInterval(dir.file("damaged.pptx"), 4, out + "/", host);
    return host;
  };
  const bool saved = BackgroundPieceWriting();
  const RecordingHost with = cut(true, dir.file("with"));
  const RecordingHost without = cut(false, dir.file("without"));
  SetBackgroundPieceWriting(saved);
  for (const char* said : {"slide7.xml is not well-formed XML (Start-end tags mismatch",
                           "slide23.xml is not well-formed XML (a reference to the undeclared entity &nbsp;",
                           "slide31.xml has no content element"})
    EXPECT_NE(with.allMessages().find(said), std::string::npos) << said << "\n" << with.allMessages();
  EXPECT_EQ(with.messages, without.messages);
  EXPECT_EQ(with.steps(), without.steps());
  EXPECT_EQ(with.warnings, without.warnings);
  ASSERT_EQ(with.saved.size(), 10u);
  for (std::size_t i = 0; i < with.saved.size(); ++i) {
    EXPECT_EQ(std::filesystem::path(with.saved[i]).filename(), std::filesystem::path(without.saved[i]).filename());
    EXPECT_EQ(testing::summarize(with.saved[i]).slides, testing::summarize(without.saved[i]).slides) << i;
  }
}

}  // namespace
}  // namespace orvanta::engine
