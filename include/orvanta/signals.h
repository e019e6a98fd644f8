#pragma once
// A program's terminating signals (Ctrl-C, SIGTERM, a closed terminal, ...)
// turned into a stop: the one list of them that every face on the library
// shares.
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <functional>
#include <memory>

#include "orvanta/export.h"

namespace orvanta::api {

// Catches the terminating signals for as long as it lives (one at a time in
// a process; signals that whoever started the program ignores stay
// ignored). Each signal is handed to `onSignal` on a thread of its own,
// which cancels the program's cuts; then any LibreOffice conversion under
// way is ended at once. A second signal while the first is handled ends the
// program at once, its temporary files removed first.
class ORVANTA_API StopOnSignals {
 public:
  explicit StopOnSignals(std::function<void(int signal)> onSignal);
  ~StopOnSignals();
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

  // The first signal caught, 0 before any.
  int caught() const;
  // Ends the program by `signal` as if nobody had handled it, so that its
  // caller sees it ended so (a shell reports 130 or 143).
  [[noreturn]] static void endBy(int signal);

 private:
  struct Watch;
  std::unique_ptr<Watch> watch_;
};

}  // namespace orvanta::api
