#pragma once
// The split run behind "Start Splitting": every listed file, top to bottom,
// handed to the cutter with the chosen interval and output folder.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cutter.h"

namespace orvanta {

// What the run needs of the window. Reading a control may throw Failure; the
// run reports it like any other failing step.
class SplitRunHost : public CutterHost {
 public:
  virtual int itemCount() = 0;
  virtual std::string itemText(int index1) = 0;
  virtual std::string comboText() = 0;
  virtual std::string outputFolderText() = 0;
  virtual void setProgress(int value) = 0;  // 0 to kProgressMaximum
  virtual void setDefaultPointer() = 0;
  enum class Answer { Ok, Yes, No };
  // A message box with the application title and no icon: OK only, or Yes
  // and No when `yesNo`.
  virtual Answer messageBox(const std::string& text, bool yesNo) = 0;
  // An input box with the application title; nullopt when cancelled.
  virtual std::optional<std::string> inputBox(const std::string& prompt, const std::string& defaultText) = 0;
  // Whether a presentation editor of this user is running; the real check
  // unless a test says otherwise.
  virtual bool presentationEditorRunning();
};

inline constexpr int kProgressMaximum = 100;

// The sixteen split-frequency entries, in their order; index 2 is selected
// at start-up.
const std::vector<std::string>& SplitFrequencyEntries();

// True when a presentation editor of the current user is running (on this
// platform: a LibreOffice process). Any failure counts as "not running".
bool IsPowerPointRunning();
// True when an editor is running and the user chose not to go on.
bool CancelForOpenPowerPoint(SplitRunHost& host);

// Locale-aware test whether an answer is a number, and the conversion to a
// 32-bit whole number with halves rounded to the even neighbour. The
// conversion throws Failure ("Overflow", "Type mismatch") like the run's
// other failing steps.
bool IsNumericText(const std::string& text);
std::int32_t ToWholeNumber(const std::string& text);

void PushButton2_Click(SplitRunHost& host);

}  // namespace orvanta
