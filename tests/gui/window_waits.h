#pragma once
// Waiting in window tests: the window's thread keeps handling events (the
// run's questions and messages arrive through them) until a condition
// holds or the time is up. The limits only keep a broken test from hanging:
// they are minutes, far beyond what any run here takes on a busy machine.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

#include "main_window.h"

namespace orvanta::testing {

inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 300000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

// Presses "Start Splitting" and waits until the run is over.
inline bool runToEnd(MainWindow& window, int milliseconds = 300000) {
  window.startSplitting();
  return waitUntil([&] { return !window.running(); }, milliseconds);
}

}  // namespace orvanta::testing
