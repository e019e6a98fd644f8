#pragma once
// Cutting one presentation into consecutive pieces of N slides.

#include <cstdint>
#include <string>

#include "error_trap.h"

namespace orvanta {

// What the cutter needs of whoever runs it: the window, the command line or
// a test.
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
  // Something a saved piece leaves out because the source lacks it, one
  // line naming the deck ("Deck.pptx: slide 3: missing part
  // /ppt/media/image9.png"). Not a failure: the run goes on uninterrupted.
  virtual void warning(const std::string& /*text*/) {}
};

// Cuts `sourcePath` into pieces of `interval` slides (0 or less: one piece
// with every slide) saved in `outputFolder` as <base>-0001.<ext>, ... Every
// failing step is reported through the host with the cutter's location tag
// and step number, and the cut goes on; the call always returns normally.
void CutFileByInterval(const std::string& sourcePath, std::int32_t interval, const std::string& outputFolder,
                       CutterHost& host);

}  // namespace orvanta
