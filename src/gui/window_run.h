#pragma once
// One split run of the main window: the thread it cuts on, the values it
// was given when it started, and what the window and the run tell each
// other while it lasts. Its questions and messages are asked on the
// window's thread while the run waits for the answer.

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "orvanta/cancel.h"
#include "services.h"
#include "split_run.h"

class QThread;

namespace orvanta {

class MainWindow;

class WindowRun {
 public:
  // `services` shows the real boxes; `editorCheck` tells whether a
  // presentation editor is running (the real check when empty).
  WindowRun(MainWindow& window, Services& services, std::function<bool()> editorCheck, RunInputs inputs);
  // A run taken down before its end (the window's end) is stopped first,
  // with no box more; its questions still need the window's thread.
  ~WindowRun();
  WindowRun(const WindowRun&) = delete;
  WindowRun& operator=(const WindowRun&) = delete;

  // Starts the thread; `finished` is called on the window's thread when
  // the thread is over.
  void start(const std::function<void()>& finished);
  bool threadRunning() const;

  // Stop, Esc and closing: asks whether to stop and does what the answer
  // says. While the run waits for a missing file the question has three
  // buttons: stop, skip that file, keep waiting. True when the run stops.
  // `closing`: a stop ends the program, so no box follows it.
  bool askToStop(bool closing);
  // A question is on the screen, or the run ended while one was.
  bool asking();
  bool endPendingSinceQuestion() const { return endPending_; }
  void markEndPending() { endPending_ = true; }
  // A terminating signal: stops at once, without a box.
  void stopNow();

 private:
  class Host;
  class WindowServices;
  void stopQuietly();

  MainWindow& window_;
  Services& windowServices_;
  std::function<bool()> editorCheck_;
  RunInputs inputs_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<WindowServices> services_;
  QThread* thread_ = nullptr;
  std::atomic<bool> quiet_{false};  // the program is closing
  api::CancelToken token_;          // the run's cuts: cancelled on a stop
  bool endPending_ = false;         // the run ended while a question was up
  std::mutex mutex_;
  std::condition_variable changed_;
  // Under the mutex:
  bool asking_ = false;     // a question about stopping is on the screen
  bool stop_ = false;       // the run stops
  bool skipWait_ = false;   // the wait for a missing file ends, the run goes on
  std::string waitingFor_;  // the missing file being waited for
};

}  // namespace orvanta
