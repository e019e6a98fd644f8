/*
 * Tests how a failure in a step of a procedure becomes the message a user sees.
 * ComposeApplicationErrorText lays out the description, the procedure's tag, the step number and
 * the closing request; ShowApplicationError sends that text, titled "Application Error", to an
 * ErrorSink. Trap runs each step as a callable, catches whatever it throws, describes it with
 * DescribeCurrentException, shows it through the sink and counts it, then lets the procedure go
 * on. Settings made before the steps change this: a description prefix, repeats held back until
 * finish(), an Abandonable scope that skips the rest of its work, an abandon check and a
 * description for memory shortage. The last tests check the FailureReport values (deck, step,
 * kind, message) that reach the sink beside the text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "error_trap.h"

namespace orvanta {
namespace {

// One call to showErrorMessage, kept as its title and its text.
struct Shown {
  std::string title;
  std::string text;
};

// Overrides only showErrorMessage and keeps every call in order, so a test can check how many
// messages were shown, in what order and with what exact text.
class RecordingSink : public ErrorSink {
 public:
  void showErrorMessage(const std::string& title, const std::string& text) override { shown.push_back({title, text}); }
  std::vector<Shown> shown;
};

// Written out in full so that a change in any separator or wording shows up.
const std::string kRequest = "Please email screenshot of this message to support@orvanta.example";

// Description, CR LF, the tag, "at line", the step, two bare CRs, then the request. The tag brings
// its own leading "in " and trailing blank.
TEST(ApplicationErrorText, isDescriptionCrLfTagLineStepCrCrRequest) {
  EXPECT_EQ(ComposeApplicationErrorText("Path not found", tags::kPushButton1, 112),
            "Path not found\r\nin Orvanta11/7/2013.Form1.PushButton1_Click at line 112\r\r"
            "Please email screenshot of this message to support@orvanta.example");
}

// An empty description adds nothing before the CR LF, so the text begins with it.
TEST(ApplicationErrorText, emptyDescriptionStillStartsWithCrLf) {
  const std::string text = ComposeApplicationErrorText("", tags::kPushButton5, 100);
  EXPECT_EQ(text, "\r\nin Orvanta11/7/2013.Form1.PushButton5_Click at line 100\r\r" + kRequest);
}

TEST(ApplicationErrorText, stepIsPlainDecimalAfterOneBlank) {
  struct Case {
    std::int32_t step;
    const char* line;
  };
  // The int32 extremes show that the step is written as a plain signed decimal, with no grouping.
  // The minimum prints in full as -2147483648 and does not overflow.
  const Case cases[] = {
      {0, "at line 0\r\r"},
      {7, "at line 7\r\r"},
      {100, "at line 100\r\r"},
      {-1, "at line -1\r\r"},
      {-214, "at line -214\r\r"},
      {std::numeric_limits<std::int32_t>::max(), "at line 2147483647\r\r"},
      {std::numeric_limits<std::int32_t>::min(), "at line -2147483648\r\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    // Because a plain tag "in X " is used, the expected text shows that the composer writes "at
    // line " directly after the tag and adds no separator of its own.
    const std::string text = ComposeApplicationErrorText("Overflow", "in X ", c.step);
    EXPECT_EQ(text, std::string("Overflow\r\nin X ") + c.line + kRequest);
  }
}

TEST(ApplicationErrorText, nothingFollowsTheSupportAddress) {
  const std::string text = ComposeApplicationErrorText("Disk full", tags::kCutFileByInterval, 214);
  // Guards the substr below, which would throw if the text were shorter than the request.
  ASSERT_GE(text.size(), kRequest.size());
  EXPECT_EQ(text.substr(text.size() - kRequest.size()), kRequest);
  // The search starts at "at line", so the CR LF after the description is not counted. Only a
  // later '\n' would fail this check.
  EXPECT_EQ(text.find('\n', text.find("at line")), std::string::npos)
      << "only carriage returns may follow the step number";
}

TEST(ShowApplicationError, showsOneMessageTitledApplicationError) {
  RecordingSink sink;
  // The argument order differs from ComposeApplicationErrorText: tag, then description, then step.
  ShowApplicationError(sink, tags::kCutFileByInterval, "Slide index out of range", 230);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].title, "Application Error");
  EXPECT_EQ(sink.shown[0].text,
            "Slide index out of range\r\nin Orvanta11/7/2013.Powerpoint.CutFileByInterval "
            "at line 230\r\r" +
                kRequest);
}

TEST(DescribeCurrentException, namesWhatIsBeingHandled) {
  // Returns the description from inside the catch, where the exception is still current. The
  // fallback text is returned only when the thrower did not throw.
  auto describe = [](auto thrower) {
    try {
      thrower();
    } catch (...) {
      return DescribeCurrentException();
    }
    return std::string("nothing thrown");
  };
  EXPECT_EQ(describe([] { throw Failure("Invalid procedure call or argument"); }),
            "Invalid procedure call or argument");
  EXPECT_EQ(describe([] { throw std::runtime_error("Permission denied"); }), "Permission denied");
  // For bad_alloc the text is the fixed "Out of memory" and not what(), whose wording the library
  // may choose.
  EXPECT_EQ(describe([] { throw std::bad_alloc(); }), "Out of memory");

  // For a thrown int, the test asks only for a non-empty text that differs from the fallback. No
  // wording is fixed.
  const std::string unknown = describe([] { throw 42; });
  EXPECT_FALSE(unknown.empty());
  EXPECT_NE(unknown, "nothing thrown");
}

// Called when no exception is being handled. It must still return some text, and it must not end
// the program as a bare rethrow would.
TEST(DescribeCurrentException, outsideAHandlerDoesNotTerminate) { EXPECT_FALSE(DescribeCurrentException().empty()); }

TEST(Trap, stepThatCompletesReportsNothing) {
  RecordingSink sink;
  Trap trap(sink, tags::kPushButton5);
  bool ran = false;
  // run returns true when the callable returns normally. The callable runs at once, inside the
  // call.
  EXPECT_TRUE(trap.run(100, [&] { ran = true; }));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_EQ(trap.failures(), 0);
}

TEST(Trap, failedStepIsReportedWithTagAndNumberAndReturnsFalse) {
  RecordingSink sink;
  Trap trap(sink, tags::kPushButton5);
  // A throw makes run return false, show exactly one message and raise failures() by one.
  EXPECT_FALSE(trap.run(100, [] { throw Failure("Object required"); }));
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].title, "Application Error");
  EXPECT_EQ(sink.shown[0].text,
            "Object required\r\nin Orvanta11/7/2013.Form1.PushButton5_Click at line 100\r\r" + kRequest);
  EXPECT_EQ(trap.failures(), 1);
}

TEST(Trap, procedureGoesOnAfterAFailedStep) {
  RecordingSink sink;
  Trap trap(sink, tags::kPushButton4);
  std::vector<std::int32_t> completed;
  // The result of run is ignored on purpose: a failed step must not stop the steps after it.
  auto step = [&](std::int32_t number, bool fails) {
    trap.run(number, [&] {
      if (fails) throw std::runtime_error("File not found");
      completed.push_back(number);
    });
  };
  step(100, false);
  step(102, true);
  step(104, false);
  step(106, true);
  step(108, false);

  // Steps 102 and 106 threw before their push_back, so only the steps that did not throw are
  // listed.
  EXPECT_EQ(completed, (std::vector<std::int32_t>{100, 104, 108}));
  ASSERT_EQ(sink.shown.size(), 2u);
  EXPECT_NE(sink.shown[0].text.find("PushButton4_Click at line 102\r\r"), std::string::npos);
  EXPECT_NE(sink.shown[1].text.find("PushButton4_Click at line 106\r\r"), std::string::npos);
  EXPECT_EQ(trap.failures(), 2);
}

TEST(Trap, stepFailingInALoopIsReportedOncePerFailingPass) {
  RecordingSink sink;
  Trap trap(sink, tags::kPushButton2);
  int passes = 0;
  for (int row = 1; row <= 5; ++row) {
    ++passes;
    // Every pass uses the same step number 116. Without collapseRepeats, each failing pass (rows
    // 1, 3, 5) is shown at once with its own description.
    trap.run(116, [&] {
      if (row % 2 == 1) throw Failure("Path not found: row " + std::to_string(row));
    });
  }
  EXPECT_EQ(passes, 5);
  ASSERT_EQ(sink.shown.size(), 3u);
  const char* rows[] = {"row 1", "row 3", "row 5"};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sink.shown[i].text, std::string("Path not found: ") + rows[i] +
                                      "\r\nin Orvanta11/7/2013.Form1.PushButton2_Click "
                                      "at line 116\r\r" +
                                      kRequest);
  }
}

// A helper without a trap of its own: its failure abandons it at the failing
// point and belongs to the caller's step.
void AddRows(std::vector<std::string>& rows, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    // Throws on the second name, after "first" was pushed and before "third" is reached. The
    // exception goes up to the run call at step 110.
    if (name.empty()) throw Failure("Bad file name or number");
    rows.push_back(name);
  }
}

TEST(Trap, failureInsideACalledFunctionCarriesTheCallersStep) {
  RecordingSink sink;
  Trap trap(sink, tags::kPushButton3);
  std::vector<std::string> rows;
  bool nextStepRan = false;
  trap.run(110, [&] { AddRows(rows, {"first", "", "third"}); });
  trap.run(112, [&] { nextStepRan = true; });

  // The helper stopped at the empty name, but the step after it still ran.
  EXPECT_EQ(rows, std::vector<std::string>{"first"});
  EXPECT_TRUE(nextStepRan);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text,
            "Bad file name or number\r\nin Orvanta11/7/2013.Form1.PushButton3_Click at line 110\r\r" + kRequest);
}

TEST(Trap, testYieldsTheConditionOrOnFailureWhenItFails) {
  struct Case {
    bool condition;
    bool throws;
    bool onFailure;
    bool expected;
  };
  // When the callable returns, test yields its condition. When it throws, test yields onFailure
  // and shows a message. For example, {true, true, false, false} yields false: the throw comes
  // before the true could be returned.
  const Case cases[] = {
      {true, false, false, true}, {false, false, true, false}, {true, false, true, true},  {false, false, false, false},
      {false, true, true, true},  {false, true, false, false}, {true, true, false, false}, {true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "condition=" << c.condition << " throws=" << c.throws
                                    << " onFailure=" << c.onFailure);
    RecordingSink sink;
    Trap trap(sink, tags::kCutFileByInterval);
    const bool result = trap.test(
        208,
        [&] {
          if (c.throws) throw Failure("Type mismatch");
          return c.condition;
        },
        c.onFailure);
    EXPECT_EQ(result, c.expected);
    if (c.throws) {
      ASSERT_EQ(sink.shown.size(), 1u);
      EXPECT_EQ(sink.shown[0].text,
                "Type mismatch\r\nin Orvanta11/7/2013.Powerpoint.CutFileByInterval at line 208\r\r" + kRequest);
    } else {
      EXPECT_TRUE(sink.shown.empty());
    }
  }
}

TEST(Trap, loopWhoseTestFailsCountsItAsPassedAndGoesOn) {
  RecordingSink sink;
  Trap trap(sink, tags::kCutFileByInterval);
  int bodies = 0;
  // Slide 1 yields true. Slide 2 throws, so onFailure true runs the body anyway. Slide 3 yields
  // true and slide 4 yields false, so the body runs 3 times and one message is shown.
  for (int slide = 1; trap.test(
           204,
           [&] {
             if (slide == 2) throw Failure("Automation error");
             return slide <= 3;
           },
           true);
       ++slide) {
    ++bodies;
  }
  EXPECT_EQ(bodies, 3);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_NE(sink.shown[0].text.find("at line 204\r\r"), std::string::npos);
}

TEST(Trap, outOfMemoryAndUnknownFailuresAreDescribed) {
  RecordingSink sink;
  Trap trap(sink, tags::kPushButton7);
  trap.run(100, [] { throw std::bad_alloc(); });
  // A thrown double is a type the trap has no description for, yet the text before the CR LF must
  // not be empty.
  trap.run(102, [] { throw 3.5; });
  ASSERT_EQ(sink.shown.size(), 2u);
  EXPECT_EQ(sink.shown[0].text,
            "Out of memory\r\nin Orvanta11/7/2013.Form1.PushButton7_Click at line 100\r\r" + kRequest);
  const std::string& unknown = sink.shown[1].text;
  const std::size_t crlf = unknown.find("\r\n");
  ASSERT_NE(crlf, std::string::npos);
  EXPECT_GT(crlf, 0u) << "an unknown failure still gets a description";
  EXPECT_EQ(unknown.substr(crlf), "\r\nin Orvanta11/7/2013.Form1.PushButton7_Click at line 102\r\r" + kRequest);
}

TEST(Trap, RepeatedFailuresOfAStepAreShownOnceAndCountedAtTheEnd) {
  RecordingSink sink;
  Trap trap(sink, tags::kCutFileByInterval);
  trap.setDescriptionPrefix("Deck.pptx: ");
  // From here on, the first failure of a step number is shown at once. Later failures of that same
  // step are held back and counted until finish().
  trap.collapseRepeats();
  for (int piece = 1; piece <= 6; ++piece) {
    trap.run(216, [] { throw Failure("Disk not ready"); });
    trap.run(218, [&] {
      if (piece == 2) throw Failure("Disk not ready");
    });
    // Each failure of the step names its own part: still one message.
    trap.run(220, [&] { throw Failure("Piece " + std::to_string(piece)); });
  }
  trap.run(228, [] { throw Failure("Disk not ready"); });
  trap.run(230, [] { throw Failure("Disk not ready"); });
  // Step 216 fails 6 times, step 218 once (piece 2), step 220 six times, and steps 228 and 230
  // once each: 6+1+6+1+1 = 15.
  EXPECT_EQ(trap.failures(), 15) << "every failure counts, shown or not";
  std::vector<std::string> firsts;
  for (const Shown& s : sink.shown)
    firsts.push_back(s.text.substr(0, s.text.find('\r')) + " @" + s.text.substr(s.text.find("line ") + 5, 3));
  // Ordered as the failures first happened: 216 and 220 in piece 1, 218 in piece 2, then 228 and
  // 230. The prefix comes before every description.
  EXPECT_EQ(firsts, (std::vector<std::string>{
                        "Deck.pptx: Disk not ready @216",
                        "Deck.pptx: Piece 1 @220",
                        "Deck.pptx: Disk not ready @218",
                        "Deck.pptx: Disk not ready @228",
                        "Deck.pptx: Disk not ready @230",
                    }));
  // finish() adds one counting message for each step that failed again: 216 and 220. Steps 218,
  // 228 and 230 failed once each, so they add nothing.
  trap.finish();
  ASSERT_EQ(sink.shown.size(), 7u);
  EXPECT_EQ(sink.shown[5].title, "Application Error");
  EXPECT_EQ(sink.shown[5].text,
            "Deck.pptx: Disk not ready (the same failure occurred 5 more times)\r\nin "
            "Orvanta11/7/2013.Powerpoint.CutFileByInterval at line 216\r\r" +
                kRequest);
  // Step 220's later messages differed. Here three of the five are named and the other two are
  // only counted. The first message stays the one at the head.
  EXPECT_EQ(sink.shown[6].text,
            "Deck.pptx: Piece 1 (this step failed 5 more times, also: Piece 2; Piece 3; Piece 4 … and 2 more)\r\nin "
            "Orvanta11/7/2013.Powerpoint.CutFileByInterval at line 220\r\r" +
                kRequest);
  // A second finish() must show nothing more: the held counts were cleared by the first.
  trap.finish();
  EXPECT_EQ(sink.shown.size(), 7u) << "each count is reported once";
}

TEST(Trap, ASingleRepeatIsCountedInTheSingular) {
  RecordingSink sink;
  Trap trap(sink, tags::kCutFileByInterval);
  trap.collapseRepeats();
  // test() failures are collapsed by step number as well. Two failures at 146 give one message now
  // and one count at finish, in the singular.
  trap.test(
      146, []() -> bool { throw Failure("Type mismatch"); }, false);
  trap.test(
      146, []() -> bool { throw Failure("Type mismatch"); }, false);
  trap.finish();
  ASSERT_EQ(sink.shown.size(), 2u);
  EXPECT_EQ(sink.shown[1].text.substr(0, sink.shown[1].text.find('\r')),
            "Type mismatch (the same failure occurred 1 more time)");
}

TEST(Trap, AFatalFailureIsReportedOnceAndTheRestOfItsScopeIsSkipped) {
  RecordingSink sink;
  Trap trap(sink, tags::kCutFileByInterval);
  trap.setDescriptionPrefix("Deck.pptx: ");
  std::vector<int> ran;
  {
    // The rest of the work in this scope is skipped once a fatal failure happens. After the scope
    // ends, steps run normally again.
    const Trap::Abandonable work(trap);
    for (int step = 130; step <= 140; step += 2) {
      const bool completed = trap.run(step, [&] {
        ran.push_back(step);
        // DeckFatal at 134 is shown once. Steps 136 to 140 are then skipped: their callables never
        // run and run returns false.
        if (step == 134) throw DeckFatal("The disk is full");
      });
      EXPECT_EQ(completed, step < 134) << step;
    }
    // A skipped test does not run its callable, so 146 is absent from ran, and it yields its
    // onFailure value.
    EXPECT_TRUE(trap.test(
        146,
        [&] {
          ran.push_back(146);
          return false;
        },
        true))
        << "a skipped test yields its onFailure";
  }
  trap.run(228, [&] { ran.push_back(228); });
  // abandoned() stays true after the scope has ended, even though step 228 ran.
  EXPECT_TRUE(trap.abandoned());
  EXPECT_EQ(ran, (std::vector<int>{130, 132, 134, 228}));
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(
      sink.shown[0].text,
      "Deck.pptx: The disk is full\r\nin Orvanta11/7/2013.Powerpoint.CutFileByInterval at line 134\r\r" + kRequest);
}

TEST(Trap, OutsideAnAbandonableScopeAFatalFailureIsAnOrdinaryOne) {
  RecordingSink sink;
  Trap trap(sink, tags::kPushButton2);
  // The check returns text but is not consulted here. Only two messages are shown, and neither of
  // them is this text.
  trap.setAbandonCheck([] { return std::string("never asked"); });
  bool nextRan = false;
  EXPECT_FALSE(trap.run(116, [] { throw DeckFatal("The disk is full"); }));
  // Outside a scope, a failed runEssential only reports and returns false, like run.
  EXPECT_FALSE(trap.runEssential(117, [] { throw Failure("Subscript out of range"); }));
  trap.run(118, [&] { nextRan = true; });
  EXPECT_TRUE(nextRan);
  EXPECT_FALSE(trap.abandoned());
  ASSERT_EQ(sink.shown.size(), 2u);
  EXPECT_EQ(sink.shown[1].text.substr(0, sink.shown[1].text.find('\r')), "Subscript out of range");
}

TEST(Trap, EssentialStepsFatalTestsAndTheAbandonCheckAbandonTheScope) {
  struct Case {
    const char* name;
    std::function<void(Trap&)> failingStep;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"essential step", [](Trap& t) { t.runEssential(130, [] { throw Failure("Subscript out of range"); }); },
       "Subscript out of range"},
      {"fatal test",
       [](Trap& t) {
         t.test(
             146, []() -> bool { throw DeckFatal("Gone"); }, true);
       },
       "Gone"},
      {"abandon check", [](Trap& t) { t.run(134, [] { throw Failure("Premature end of file"); }); },
       "The source has changed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    Trap trap(sink, tags::kCutFileByInterval);
    trap.setAbandonCheck([] { return std::string("The source has changed"); });
    bool after = false;
    {
      const Trap::Abandonable work(trap);
      c.failingStep(trap);
      trap.run(150, [&] { after = true; });
    }
    EXPECT_TRUE(trap.abandoned());
    // Step 150 comes after the failure inside the scope, so it must be skipped.
    EXPECT_FALSE(after);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text.substr(0, sink.shown[0].text.find('\r')), c.shown);
  }
}

TEST(Trap, AnAbandonCheckWithNothingToSayLetsTheProcedureGoOn) {
  RecordingSink sink;
  Trap trap(sink, tags::kCutFileByInterval);
  int asked = 0;
  // An empty answer means the failure does not abandon anything. The check is asked once, for the
  // single failure at 134.
  trap.setAbandonCheck([&] {
    ++asked;
    return std::string();
  });
  bool after = false;
  {
    const Trap::Abandonable work(trap);
    trap.run(134, [] { throw Failure("Slide is damaged"); });
    trap.run(136, [&] { after = true; });
  }
  EXPECT_TRUE(after);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(trap.abandoned());
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text.substr(0, sink.shown[0].text.find('\r')), "Slide is damaged");
}

// Memory that runs out, under a description of its own: one message for
// the procedure however often it runs short (inside the scope, outside it,
// and after the scope's work was abandoned), and the scope's work stops. A
// shortage that the abandon check explains (the source changed under the
// cut) is reported as the check says; a trap without the description
// reports memory like any failure.
TEST(Trap, MemoryThatRunsOutIsReportedOnceUnderItsOwnDescriptionAndAbandons) {
  // Case 1: 140 is shown with this text and the scope is abandoned, so 142 is skipped. 228 still
  // runs outside the scope, but its shortage is not shown again. Case 2: the check's answer
  // replaces the first message, and the shortage at 228 then gets the memory text once. Case 3:
  // without the memory text, every shortage is an ordinary "Out of memory" and nothing is skipped.
  const std::string tooLittle = "There is not enough memory to split this presentation";
  struct Case {
    std::string description, checkSays;
    std::vector<int> ran;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {tooLittle, "", {140, 228, 230}, {"Deck.pptx: " + tooLittle}},
      {tooLittle,
       "The presentation was changed on disk",
       {140, 228, 230},
       {"Deck.pptx: The presentation was changed on disk", "Deck.pptx: " + tooLittle}},
      {"",
       "",
       {140, 142, 228, 230},
       {"Deck.pptx: Out of memory", "Deck.pptx: Out of memory", "Deck.pptx: Out of memory"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description + "|" + c.checkSays);
    RecordingSink sink;
    Trap trap(sink, tags::kCutFileByInterval);
    trap.setDescriptionPrefix("Deck.pptx: ");
    // Only the first two cases set the memory description. Case 3 keeps the trap's default
    // handling.
    if (!c.description.empty()) trap.setOutOfMemoryDescription(c.description);
    bool asked = false;
    // Answers with the case's text only the first time it is asked, and with empty text after
    // that.
    trap.setAbandonCheck([&] {
      const bool first = !asked;
      asked = true;
      return first ? c.checkSays : std::string();
    });
    std::vector<int> ran;
    {
      const Trap::Abandonable work(trap);
      trap.run(140, [&] {
        ran.push_back(140);
        throw std::bad_alloc();
      });
      trap.run(142, [&] {
        ran.push_back(142);
        throw std::bad_alloc();
      });
    }
    trap.run(228, [&] {
      ran.push_back(228);
      throw std::bad_alloc();
    });
    trap.run(230, [&] { ran.push_back(230); });
    trap.finish();
    EXPECT_EQ(ran, c.ran);
    // Only a trap with a memory description abandons its scope on a shortage.
    EXPECT_EQ(trap.abandoned(), !c.description.empty());
    std::vector<std::string> shown;
    for (const Shown& s : sink.shown) shown.push_back(s.text.substr(0, s.text.find('\r')));
    EXPECT_EQ(shown, c.shown);
  }
}

}  // namespace
}  // namespace orvanta

namespace orvanta {
namespace {

// Keeps the values and, as the window would, the composed text.
class ValueSink : public ErrorSink {
 public:
  void showErrorMessage(const std::string& title, const std::string& text) override { texts.push_back({title, text}); }
  // Keeps the values, then lets the base class go on. The base builds the text and calls
  // showErrorMessage, which fills texts. Without that call, texts would stay empty.
  void reportFailure(const FailureReport& report) override {
    reports.push_back(report);
    ErrorSink::reportFailure(report);
  }
  std::vector<FailureReport> reports;
  std::vector<Shown> texts;
};

// The values beside the text: the deck apart from the message, the step, and
// a kind; the text the window shows is the one it showed before.
TEST(FailureReports, carryTheDeckStepKindAndMessageBesideTheUnchangedText) {
  ValueSink sink;
  Trap trap(sink, tags::kCutFileByInterval);
  // The deck name is kept apart in each report, and it also appears in the shown text as
  // "Deck.pptx: " before the message.
  trap.setDeck("Deck.pptx");
  trap.collapseRepeats();
  for (int i = 0; i < 3; ++i) {
    trap.run(216, [] {
      throw Failure(FailureKind::CannotWrite,
                    "The file /out/Deck-0001.pptx cannot be written (No space left on device)");
    });
  }
  // The repeats of 216 produce no report until finish(). So there are three reports: the first
  // 216, the shortage at 116, and the count for 216.
  trap.run(116, [] { throw std::bad_alloc(); });
  trap.finish();
  ASSERT_EQ(sink.reports.size(), 3u);
  const FailureReport& first = sink.reports[0];
  EXPECT_EQ(first.deck, "Deck.pptx");
  EXPECT_EQ(first.step, 216);
  EXPECT_EQ(first.kind, FailureKind::CannotWrite);
  EXPECT_EQ(first.message, "The file /out/Deck-0001.pptx cannot be written (No space left on device)");
  // The shown text is exactly the composed text of the prefixed message, the tag and the step, and
  // trap.tag() returns the tag given at construction.
  EXPECT_EQ(sink.texts[0].text, ComposeApplicationErrorText("Deck.pptx: " + first.message, trap.tag(), 216));
  EXPECT_EQ(sink.reports[1].kind, FailureKind::OutOfMemory);
  // The count at the end keeps its step and kind.
  EXPECT_EQ(sink.reports[2].step, 216);
  EXPECT_EQ(sink.reports[2].kind, FailureKind::CannotWrite);
  EXPECT_NE(sink.reports[2].message.find("(the same failure occurred 2 more times)"), std::string::npos);
}

// A kind said where the failure was thrown is the kind reported, whatever
// words its message holds; only a failure that says none is told by them.
TEST(FailureReports, aKindSaidAtTheThrowBeatsTheWordsOfTheMessage) {
  ValueSink sink;
  Trap trap(sink, tags::kCutFileByInterval);
  trap.setDeck("Deck.pptx");
  // Each message holds words that hint at another kind, so the kind given at the throw must be the
  // one reported. There is no Abandonable scope here, so DeckFatal is reported like any failure.
  const std::pair<const char*, FailureKind> cases[] = {
      {"The file /LibreOffice/password/Deck.pptx does not exist", FailureKind::MissingFile},
      {"The file /out of memory/is damaged/A-0001.pptx cannot be written (Disk full)", FailureKind::CannotWrite},
      {"Its piece /not a presentation/A-0001.pptx would replace it", FailureKind::NameCollision},
      {"The slide's background cannot be made the slide's own", FailureKind::Other},
  };
  for (const auto& [text, kind] : cases) {
    trap.run(216, [&] { throw Failure(kind, text); });
    trap.run(218, [&] { throw DeckFatal(kind, text); });
  }
  ASSERT_EQ(sink.reports.size(), 2 * std::size(cases));
  for (std::size_t i = 0; i < sink.reports.size(); ++i) {
    // Each case throws twice, at 216 and 218, so reports i and i+1 come from case i/2.
    EXPECT_EQ(sink.reports[i].kind, cases[i / 2].second) << sink.reports[i].message;
    EXPECT_EQ(sink.reports[i].message, cases[i / 2].first);
  }
  // Said nothing at the throw: the few words still known, else Other.
  sink.reports.clear();
  // With no kind given, the kind comes from the message: this wording gives CannotWrite, while the
  // next two give Other.
  trap.run(220, [] { throw Failure("The slide's background cannot be made the slide's own"); });
  trap.run(222, [] { throw Failure("The file /x/Deck.pptx does not exist"); });
  trap.run(224, [] { throw std::runtime_error("Object variable not set"); });
  ASSERT_EQ(sink.reports.size(), 3u);
  EXPECT_EQ(sink.reports[0].kind, FailureKind::CannotWrite);
  EXPECT_EQ(sink.reports[1].kind, FailureKind::Other);
  EXPECT_EQ(sink.reports[2].kind, FailureKind::Other);
  // Said outside a trap, with the deck apart.
  sink.reports.clear();
  // The deck is passed apart from the message, and the description joins them as "Gone.pptx: "
  // plus the message. The kind passed here is reported unchanged.
  ShowDeckFailure(sink, tags::kCutFileByInterval, "Gone.pptx", "The file /LibreOffice/Gone.pptx does not exist", 100,
                  FailureKind::MissingFile);
  ShowApplicationError(sink, tags::kCutFileByInterval, "Deck.pptx: The file /password/Deck.pptx cannot be read", 116,
                       FailureKind::CannotRead);
  ASSERT_EQ(sink.reports.size(), 2u);
  EXPECT_EQ(sink.reports[0].description, "Gone.pptx: The file /LibreOffice/Gone.pptx does not exist");
  EXPECT_EQ(sink.reports[0].kind, FailureKind::MissingFile);
  EXPECT_EQ(sink.reports[1].kind, FailureKind::CannotRead);
}

}  // namespace
}  // namespace orvanta
