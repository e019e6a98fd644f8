#pragma once
// Cutting one presentation into consecutive pieces of N slides.

#include <cstdint>
#include <string>

#include "cut_plan.h"
#include "error_trap.h"

namespace orvanta {

// What the cutter needs of whoever runs it: the window, the command line or
// a test. A call into the host that fails is reported like a failing step
// of the cutter (with the number of the step that made the call).
class CutterHost : public ErrorSink {
 public:
  virtual void setBusyPointer() {}
  virtual void bringToFront() {}
  // Called again and again while the source path does not exist. The window
  // lets pending events run and returns true (it waits as long as it takes);
  // a host that must not wait reports the missing file and returns false,
  // which ends the call without cutting anything.
  virtual bool waitForSource(const std::string& sourcePath) = 0;
  // After each slide has been taken into a piece, for progress displays.
  virtual void slideTaken(int /*taken*/, int /*count*/) {}
  virtual void pieceSaved(const std::string& /*path*/) {}
};

// Cuts `sourcePath` into pieces of `interval` slides (0 or less: one piece
// with every slide) saved in `outputFolder` as <base>-0001.<ext>, ... Every
// failing step is reported through the host with the cutter's location tag
// and step number, and the cut goes on; the call always returns normally.
void CutFileByInterval(const std::string& sourcePath, std::int32_t interval, const std::string& outputFolder,
                       CutterHost& host);

// Cuts `sourcePath` as `request` asks: every N slides exactly as
// CutFileByInterval, or one piece per slide range or per section, saved
// under the same names and reported the same way (the same steps). Returns
// the plan it followed (empty when the source could not be read).
CutPlan CutFile(const std::string& sourcePath, const CutRequest& request, const std::string& outputFolder,
                CutterHost& host);

}  // namespace orvanta
