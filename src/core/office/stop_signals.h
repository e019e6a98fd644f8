#pragma once
// The signals that would end this program unhandled, and how the command
// line and the window turn them into a stop: one list, one handler, for
// both. The handler does no more than note the signal; the program stops
// its cuts the way a user's stop does (each cut's own stop request), lets
// them remove what they were writing, and only then ends by the signal, so
// that its caller sees it ended so (a shell reports 130 or 143).
//
// A second terminating signal while the first is being handled ends the
// program at once: the temporary pieces being written, LibreOffice and the
// private folders of conversions go first.

#include <csignal>
#include <functional>
#include <thread>
#include <vector>

namespace orvanta {

// Every catchable signal whose default is to end the program, real-time
// signals included. SIGXFSZ is not among them: beyond a file-size limit a
// write fails like a full disk and is reported instead.
const std::vector<int>& TerminatingSignals();

// Catches the terminating signals for as long as it lives (one at a time in
// a process) and hands each to `onSignal` on a thread of its own. Signals
// that whoever started us ignores (nohup) stay ignored. On destruction the
// default actions are back.
class StopSignals {
 public:
  explicit StopSignals(std::function<void(int)> onSignal);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The first signal caught, 0 before any.
  int caught() const;
  // Ends the program by `signal` as if nobody had handled it, after
  // LibreOffice and the private folders of conversions are gone.
  [[noreturn]] static void EndBy(int signal);

 private:
  void watch();

  std::function<void(int)> onSignal_;
  void (*fileSizeBefore_)(int) = SIG_DFL;
  int pipe_[2] = {-1, -1};
  std::thread watcher_;
};

}  // namespace orvanta
