#include "window_run.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>

#include "main_window.h"

namespace orvanta {

namespace {

// Runs `f` on the thread of `context` and waits for it there; what `f`
// throws is thrown here again.
template <class F>
auto onThreadOf(QObject* context, F&& f) -> decltype(f()) {
  using R = decltype(f());
  if (QThread::currentThread() == context->thread()) return f();
  std::exception_ptr error;
  std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
  QMetaObject::invokeMethod(
      context,
      [&] {
        try {
          if constexpr (std::is_void_v<R>) {
            f();
          } else {
            result = f();
          }
        } catch (...) {
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<R>) return std::move(*result);
}

// Runs `f` on the window's thread when its event loop comes to it.
template <class F>
void later(MainWindow& window, F f) {
  MainWindow* w = &window;
  QMetaObject::invokeMethod(
      w, [w, f] { f(*w); }, Qt::QueuedConnection);
}

}  // namespace

// The run's questions and messages, asked on the window's thread. Once the
// program is closing nothing more is shown: questions get the answer that
// ends the run soonest.
class WindowRun::WindowServices : public Services {
 public:
  explicit WindowServices(WindowRun& run) : run_(run) {}
  Answer messageBox(const QString& text, Buttons buttons, Icon icon, const QString& title) override {
    if (run_.quiet_) return buttons == Buttons::Ok || buttons == Buttons::OkOpenFolder ? Answer::Ok : Answer::No;
    return onThreadOf(&run_.window_, [&] { return run_.windowServices_.messageBox(text, buttons, icon, title); });
  }
  std::optional<QString> inputBox(const QString& prompt, const QString& title, const QString& defaultText) override {
    if (run_.quiet_) return std::nullopt;
    return onThreadOf(&run_.window_, [&] { return run_.windowServices_.inputBox(prompt, title, defaultText); });
  }
  QString openFileDialog(const QString& caption, const QString& filter, bool multiple,
                         const QString& startFolder) override {
    return onThreadOf(&run_.window_,
                      [&] { return run_.windowServices_.openFileDialog(caption, filter, multiple, startFolder); });
  }
  QString browseForFolder(const QString& prompt, const QString& startFolder) override {
    return onThreadOf(&run_.window_, [&] { return run_.windowServices_.browseForFolder(prompt, startFolder); });
  }
  bool openUrl(const QString& url) override {
    return onThreadOf(&run_.window_, [&] { return run_.windowServices_.openUrl(url); });
  }
  bool startProgram(const QString& program, const QStringList& arguments) override {
    return onThreadOf(&run_.window_, [&] { return run_.windowServices_.startProgram(program, arguments); });
  }

 private:
  WindowRun& run_;
};

// The window as the run's thread sees it: the values it was given at the
// start, and updates of the bar and the pointer posted to the window's
// thread.
class WindowRun::Host : public SplitRunHost {
 public:
  explicit Host(WindowRun& run) : run_(run) {}

  void showErrorMessage(const std::string& title, const std::string& text) override {
    if (run_.quiet_) return;
    run_.services_->messageBox(QString::fromStdString(text), Services::Buttons::Ok, Services::Icon::Warning,
                               QString::fromStdString(title));
  }
  void setBusyPointer() override {
    later(run_.window_, [](MainWindow& w) { w.setPointer(Pointer::Busy); });
  }
  void setDefaultPointer() override {
    later(run_.window_, [](MainWindow& w) { w.setPointer(Pointer::Default); });
  }
  void bringToFront() override {
    later(run_.window_, [](MainWindow& w) {
      w.raise();
      w.activateWindow();
    });
  }
  bool waitForSource(const std::string& path) override {
    std::unique_lock<std::mutex> lock(run_.mutex_);
    run_.waitingFor_ = path;
    // Short rounds: the cutter looks for the file again after each.
    run_.changed_.wait_for(lock, std::chrono::milliseconds(100),
                           [&] { return run_.stop_ || run_.skipWait_ || run_.asking_; });
    run_.changed_.wait(lock, [&] { return !run_.asking_; });
    const bool goOn = !run_.stop_ && !run_.skipWait_;
    run_.skipWait_ = false;
    if (!goOn) run_.waitingFor_.clear();
    return goOn;
  }
  void slideTaken(int, int) override {
    clearWaiting();
    if (const auto& checkpoint = run_.window_.runCheckpoint()) checkpoint();
  }
  api::CancelToken stopToken() override { return run_.token_; }
  bool stopRequested() override {
    std::unique_lock<std::mutex> lock(run_.mutex_);
    // The run holds while the user is asked whether to stop it.
    run_.changed_.wait(lock, [&] { return !run_.asking_; });
    return run_.stop_;
  }
  int itemCount() override { return static_cast<int>(run_.inputs_.files.size()); }
  std::string itemText(int index1) override {
    if (index1 < 1 || index1 > itemCount()) throw Failure("Index out of bounds");
    return run_.inputs_.files[static_cast<std::size_t>(index1 - 1)];
  }
  std::int32_t comboInterval() override { return run_.inputs_.interval; }
  std::string outputFolderText() override { return run_.inputs_.outputFolder; }
  // Thousands of slides a second: the bar takes the latest value and text
  // together, once per turn of the window's event loop.
  void setProgress(int value) override {
    progress_.store(value);
    post();
  }
  void setProgressText(const std::string& text) override {
    clearWaiting();
    {
      std::lock_guard<std::mutex> lock(textMutex_);
      text_ = text.empty() ? QStringLiteral("%p%") : QString::fromStdString(text);
    }
    post();
  }
  Services& services() override { return *run_.services_; }
  bool presentationEditorRunning() override {
    return run_.editorCheck_ ? run_.editorCheck_() : IsInteractiveLibreOfficeRunning();
  }
  bool reportAfterStop() override { return !run_.quiet_; }
  void runEnding() override {
    later(run_.window_, [](MainWindow& w) { w.startButton->setText(QStringLiteral("Start Splitting")); });
  }

 private:
  void clearWaiting() {
    std::lock_guard<std::mutex> lock(run_.mutex_);
    run_.waitingFor_.clear();
  }
  void post() {
    if (posted_.exchange(true)) return;
    later(run_.window_, [this](MainWindow& w) {
      posted_.store(false);
      {
        std::lock_guard<std::mutex> lock(textMutex_);
        w.progressBar->setFormat(text_);
      }
      w.progressBar->setValue(progress_.load());
    });
  }
  WindowRun& run_;
  std::atomic<int> progress_{0};
  std::mutex textMutex_;
  QString text_ = QStringLiteral("%p%");
  std::atomic<bool> posted_{false};
};

WindowRun::WindowRun(MainWindow& window, Services& services, std::function<bool()> editorCheck, RunInputs inputs)
    : window_(window),
      windowServices_(services),
      editorCheck_(std::move(editorCheck)),
      inputs_(std::move(inputs)),
      host_(std::make_unique<Host>(*this)),
      services_(std::make_unique<WindowServices>(*this)) {}

WindowRun::~WindowRun() {
  if (!thread_) return;
  if (thread_->isRunning()) {
    stopQuietly();
    while (thread_->isRunning()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  thread_->wait();
  delete thread_;
}

void WindowRun::start(const std::function<void()>& finished) {
  Host* host = host_.get();
  thread_ = QThread::create([host] { SplitListedFiles(*host); });
  QObject::connect(thread_, &QThread::finished, &window_, finished);
  thread_->start();
}

bool WindowRun::threadRunning() const { return thread_ && thread_->isRunning(); }

bool WindowRun::asking() {
  std::lock_guard<std::mutex> lock(mutex_);
  return asking_;
}

bool WindowRun::askToStop(bool closing) {
  QString missing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (asking_ || stop_) return false;
    asking_ = true;
    missing = QString::fromStdString(FileNameOf(waitingFor_));
  }
  Services::Answer answer = Services::Answer::No;
  try {
    if (missing.isEmpty()) {
      answer = windowServices_.messageBox(QStringLiteral("Stop splitting?"), Services::Buttons::YesNo,
                                          Services::Icon::None, kApplicationTitle);
    } else {
      answer = windowServices_.messageBox(
          QStringLiteral("Stop splitting?\r\n\r\n%1 is not there. The run waits for it until you skip it.")
              .arg(missing),
          Services::Buttons::StopSkipWait, Services::Icon::None, kApplicationTitle);
    }
  } catch (...) {
    // A question that cannot be asked stops nothing; the run goes on.
  }
  const bool stops = answer == Services::Answer::Yes || answer == Services::Answer::Stop;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    asking_ = false;
    if (stops) {
      stop_ = true;
      if (closing) quiet_ = true;
    } else if (answer == Services::Answer::Skip && !waitingFor_.empty()) {
      skipWait_ = true;
    }
  }
  changed_.notify_all();
  // A wait or a LibreOffice conversion of the run ends at once, not at the
  // next slide; the conversion's files go with the cut's private folder.
  if (stops) token_.cancel();
  return stops;
}

void WindowRun::stopQuietly() {
  quiet_ = true;
  token_.cancel();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    asking_ = false;
  }
  changed_.notify_all();
}

void WindowRun::stopNow() { stopQuietly(); }

}  // namespace orvanta
