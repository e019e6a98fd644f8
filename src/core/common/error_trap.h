#pragma once
// The program's one way of reporting an unexpected failure: the "Application
// Error" message, and the trap that numbered procedures run their steps through.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvanta/failure_kind.h"

namespace orvanta {

// A failure of one of our own operations; what() is the short English
// description that the error message shows. A message that quotes a path or
// a name of the user's says its kind where it is thrown: the words of a
// folder named "LibreOffice docs" must not decide what went wrong.
class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& what) : std::runtime_error(what) {}
  explicit Failure(const char* what) : std::runtime_error(what) {}
  Failure(FailureKind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  // The kind said where it was thrown, if one was.
  std::optional<FailureKind> kind() const { return kind_; }

 private:
  std::optional<FailureKind> kind_;
};

// A failure after which nothing more of the current deck can be done: its
// source can no longer be read, or the output folder is gone or full. Going
// on would only repeat the failure for every remaining slide or piece.
class DeckFatal : public Failure {
 public:
  using Failure::Failure;
};

inline constexpr const char* kSupportAddress = "support@orvanta.example";
inline constexpr const char* kApplicationErrorTitle = "Application Error";

// Location tags of the trapped procedures (each ends with one blank).
namespace tags {
inline constexpr const char* kPushButton1 = "in Orvanta11/7/2013.Form1.PushButton1_Click ";
inline constexpr const char* kPushButton2 = "in Orvanta11/7/2013.Form1.PushButton2_Click ";
inline constexpr const char* kPushButton3 = "in Orvanta11/7/2013.Form1.PushButton3_Click ";
inline constexpr const char* kPushButton4 = "in Orvanta11/7/2013.Form1.PushButton4_Click ";
inline constexpr const char* kPushButton5 = "in Orvanta11/7/2013.Form1.PushButton5_Click ";
inline constexpr const char* kPushButton6 = "in Orvanta11/7/2013.Form1.PushButton6_Click ";
inline constexpr const char* kPushButton7 = "in Orvanta11/7/2013.Form1.PushButton7_Click ";
inline constexpr const char* kFormLoad = "in Orvanta11/7/2013.Form1.Form_Load ";
inline constexpr const char* kListView1DragDrop = "in Orvanta11/7/2013.Form1.ListView1_OLEDragDrop ";
inline constexpr const char* kCutFileByInterval = "in Orvanta11/7/2013.Powerpoint.CutFileByInterval ";
}  // namespace tags

// One reported failure as values, beside the text the window shows.
struct FailureReport {
  std::string deck;       // the source's file name; "" when the failure concerns no deck
  std::string tag;        // the procedure's location tag
  std::int32_t step = 0;  // its step number
  FailureKind kind = FailureKind::Other;
  std::string message;      // what went wrong, without the deck's name
  std::string description;  // as the message shows it: "Deck.pptx: " and the message
};

// The message text: description, CR LF, tag, "at line ", step, CR CR, the
// request to e-mail a screenshot to the support address.
std::string ComposeApplicationErrorText(const std::string& description, const std::string& tag, std::int32_t step);

// Where a failure goes: the window shows a modal warning box, the command
// line writes to standard error, the library keeps values, tests record it.
class ErrorSink {
 public:
  virtual ~ErrorSink() = default;
  virtual void showErrorMessage(const std::string& title, const std::string& text) = 0;
  // Every failure comes here first; a sink that wants the values overrides
  // it, the others get the composed message.
  virtual void reportFailure(const FailureReport& report) {
    showErrorMessage(kApplicationErrorTitle, ComposeApplicationErrorText(report.description, report.tag, report.step));
  }
};

// The kind of a failure told from its description alone. Only a fallback for
// messages that say no kind and quote nothing of the user's: a path or a
// name in the text could hold any of the words it looks for.
FailureKind ClassifyFailure(const std::string& description);
// The kind of a failure that was thrown: the one it carries, else told from
// its description.
FailureKind KindOf(const Failure& failure);
// Only inside a handler: the kind of the exception in flight (memory that
// ran out, a kind the failure carries), else told from `description`.
FailureKind ClassifyCurrentFailure(const std::string& description);

// `description` is shown as it is; a leading "<deck>: " is the deck's name.
// Without `kind`, it is told from the description.
void ShowApplicationError(ErrorSink& sink, const std::string& tag, const std::string& description, std::int32_t step,
                          std::optional<FailureKind> kind = std::nullopt);
// The same, with the deck named apart from the message.
void ShowDeckFailure(ErrorSink& sink, const std::string& tag, const std::string& deck, const std::string& message,
                     std::int32_t step, std::optional<FailureKind> kind = std::nullopt);

// Description of whatever is currently being handled in a catch block.
std::string DescribeCurrentException();

// The error trap of one running procedure. Each numbered step runs through
// run() or test(); a failure is reported with the procedure's tag and the
// step's number, and the procedure goes on with its next statement. A failure
// inside a called function surfaces here as an exception and is therefore
// reported with the number of the calling step.
//
// Why steps have numbers: they are the line numbers of the procedures as
// the program was first written, and the message a user sees names the
// failing one ("...CutFileByInterval at line 216"). Users send those
// messages to support, and the tests pin them, so a step's number is
// permanent: a new step takes a number not used before in its procedure,
// and no step is ever renumbered when steps are added, moved or removed.
//
// While an Abandonable scope is open, a failure that leaves nothing sensible
// to do (a DeckFatal, a failed essential step, or one the abandon check
// explains) is reported once and abandons the work: run() and test() skip
// every further step of the scope, so that the procedure passes straight on
// to its clean-up steps after it.
class Trap {
 public:
  Trap(ErrorSink& sink, std::string tag) : sink_(sink), tag_(std::move(tag)) {}

  class Abandonable {
   public:
    explicit Abandonable(Trap& trap) : trap_(trap), saved_(trap.abandonable_) {
      trap_.abandonable_ = true;
      trap_.abandoned_ = false;
    }
    ~Abandonable() { trap_.abandonable_ = saved_; }
    Abandonable(const Abandonable&) = delete;
    Abandonable& operator=(const Abandonable&) = delete;

   private:
    Trap& trap_;
    bool saved_;
  };

  // Runs one numbered step. Returns true when it completed, false when it
  // failed and was reported, or was skipped.
  template <class F>
  bool run(std::int32_t step, F&& body) {
    return runStep(step, std::forward<F>(body), false);
  }

  // A step that the rest of an Abandonable scope depends on: its failure
  // abandons the scope's work.
  template <class F>
  bool runEssential(std::int32_t step, F&& body) {
    return runStep(step, std::forward<F>(body), true);
  }

  // Runs the test of a branch or loop. A test that fails is reported and then
  // yields `onFailure`, so the owning procedure decides which way a failed
  // test goes (usually: "a failed test counts as passed"); so does a skipped
  // one.
  template <class F>
  bool test(std::int32_t step, F&& condition, bool onFailure) {
    if (skipping()) return onFailure;
    try {
      return static_cast<bool>(std::forward<F>(condition)());
    } catch (...) {
      report(step, false);
      return onFailure;
    }
  }

  // Every description starts with `prefix` (the cutter names its deck).
  void setDescriptionPrefix(std::string prefix) { prefix_ = std::move(prefix); }
  // Every description starts with "<deck>: ", and the reports name the deck.
  void setDeck(std::string deck) {
    prefix_ = deck + ": ";
    deck_ = std::move(deck);
  }
  // A failure of a step that failed before is only counted (with the first
  // few descriptions unlike the first); finish() reports the count.
  void collapseRepeats() { collapse_ = true; }
  // Asked after an ordinary failure inside an Abandonable scope: a non-empty
  // answer says why nothing more can be done, is reported instead of the
  // failure's own description, and abandons the scope's work.
  void setAbandonCheck(std::function<std::string()> check) { abandonCheck_ = std::move(check); }
  // Memory that runs out (std::bad_alloc) is then reported once, with
  // `description`, and abandons the scope's work; later shortages are only
  // counted.
  void setOutOfMemoryDescription(std::string description) { outOfMemory_ = std::move(description); }
  // Reports, once each, how often collapsed failures occurred again.
  void finish();

  int failures() const { return failures_; }
  // True once the work of the (last) Abandonable scope has been abandoned.
  bool abandoned() const { return abandoned_; }
  const std::string& tag() const { return tag_; }

 private:
  static constexpr std::size_t kOthersNamed = 3;
  struct Repeat {
    std::int32_t step;
    std::string description;  // of the first failure
    FailureKind kind;
    int more = 0;
    std::vector<std::string> others;  // the first few descriptions unlike the first
    int otherCount = 0;               // all of them
  };

  bool skipping() const { return abandonable_ && abandoned_; }

  template <class F>
  bool runStep(std::int32_t step, F&& body, bool essential) {
    if (skipping()) return false;
    try {
      std::forward<F>(body)();
      return true;
    } catch (...) {
      report(step, essential);
      return false;
    }
  }

  // Reports the failure being handled, or counts it as a repeat.
  void report(std::int32_t step, bool essential);
  void send(std::int32_t step, const std::string& message, FailureKind kind);

  ErrorSink& sink_;
  std::string tag_;
  std::string prefix_;
  std::string deck_;
  std::function<std::string()> abandonCheck_;
  std::string outOfMemory_;
  std::vector<Repeat> repeats_;                                // in the order they first occurred
  std::unordered_map<std::int32_t, std::size_t> repeatIndex_;  // by step
  int failures_ = 0;
  bool collapse_ = false;
  bool abandonable_ = false;
  bool abandoned_ = false;
  bool memoryReported_ = false;
};

}  // namespace orvanta
