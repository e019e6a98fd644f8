#pragma once
// The program's one way of reporting an unexpected failure: the "Application
// Error" message, and the trap that numbered procedures run their steps through.

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace orvanta {

// A failure of one of our own operations; what() is the short English
// description that the error message shows.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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

// Where the composed message goes: the window shows a modal warning box, the
// command line writes to standard error, tests record it.
class ErrorSink {
 public:
  virtual ~ErrorSink() = default;
  virtual void showErrorMessage(const std::string& title, const std::string& text) = 0;
};

// The message text: description, CR LF, tag, "at line ", step, CR CR, the
// request to e-mail a screenshot to the support address.
std::string ComposeApplicationErrorText(const std::string& description, const std::string& tag, std::int32_t step);

void ShowApplicationError(ErrorSink& sink, const std::string& tag, const std::string& description, std::int32_t step);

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
class Trap {
 public:
  Trap(ErrorSink& sink, std::string tag) : sink_(sink), tag_(std::move(tag)) {}

  // Runs one numbered step. Returns true when it completed, false when it
  // failed and was reported.
  template <class F>
  bool run(std::int32_t step, F&& body) {
    try {
      std::forward<F>(body)();
      return true;
    } catch (...) {
      report(step);
      return false;
    }
  }

  // Runs the test of a branch or loop. A test that fails is reported and then
  // yields `onFailure`, so the owning procedure decides which way a failed
  // test goes (usually: "a failed test counts as passed").
  template <class F>
  bool test(std::int32_t step, F&& condition, bool onFailure) {
    try {
      return static_cast<bool>(std::forward<F>(condition)());
    } catch (...) {
      report(step);
      return onFailure;
    }
  }

  int failures() const { return failures_; }
  const std::string& tag() const { return tag_; }

 private:
  void report(std::int32_t step);

  ErrorSink& sink_;
  std::string tag_;
  int failures_ = 0;
};

}  // namespace orvanta
