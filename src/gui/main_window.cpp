#include "main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QShortcut>
#include <QThread>
#include <QTime>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>

#include "engine.h"
#include "error_trap.h"
#include "file_list.h"
#include "folder_walk.h"
#include "naming.h"
#include "office_process.h"
#include "settings.h"
#include "splash.h"
#include "split_run.h"
#include "window_utils.h"

namespace orvanta {

namespace {

QFont arialBold(double points) {
  QFont f(QStringLiteral("Arial"));
  f.setPointSizeF(points);
  f.setBold(true);
  return f;
}

void whiteBackground(QWidget* w) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, Qt::white);
  pal.setColor(QPalette::Button, Qt::white);
  w->setPalette(pal);
  w->setAutoFillBackground(true);
}

}  // namespace

// Where the trapped handlers of the window's own thread report failures.
class MainWindow::RunHost : public ErrorSink {
 public:
  explicit RunHost(MainWindow& w) : w_(w) {}

  void showErrorMessage(const std::string& title, const std::string& text) override {
    w_.services_.messageBox(QString::fromStdString(text), Services::Buttons::Ok, Services::Icon::Warning,
                            QString::fromStdString(title));
  }

 private:
  MainWindow& w_;
};

namespace {

// Runs `f` on the thread of `context` and waits for it there; what `f`
// throws is thrown here again.
template <class F>
auto onThreadOf(QObject* context, F&& f) -> decltype(f()) {
  using R = decltype(f());
  if (QThread::currentThread() == context->thread()) return f();
  std::exception_ptr error;
  if constexpr (std::is_void_v<R>) {
    QMetaObject::invokeMethod(
        context,
        [&] {
          try {
            f();
          } catch (...) {
            error = std::current_exception();
          }
        },
        Qt::BlockingQueuedConnection);
    if (error) std::rethrow_exception(error);
  } else {
    std::optional<R> result;
    QMetaObject::invokeMethod(
        context,
        [&] {
          try {
            result = f();
          } catch (...) {
            error = std::current_exception();
          }
        },
        Qt::BlockingQueuedConnection);
    if (error) std::rethrow_exception(error);
    return std::move(*result);
  }
}

}  // namespace

// One split run: its thread, and what the window and the run tell each
// other while it lasts.
struct MainWindow::Run {
  explicit Run(MainWindow& w) : window(w), host(*this), services(*this) {}

  // The run's questions and messages, asked on the window's thread. Once the
  // program is closing nothing more is shown: questions get the answer that
  // ends the run soonest.
  class WindowServices : public Services {
   public:
    explicit WindowServices(Run& run) : run_(run) {}
    Answer messageBox(const QString& text, Buttons buttons, Icon icon, const QString& title) override {
      if (run_.quiet) return buttons == Buttons::Ok ? Answer::Ok : Answer::No;
      return onThreadOf(&run_.window, [&] { return run_.window.services_.messageBox(text, buttons, icon, title); });
    }
    std::optional<QString> inputBox(const QString& prompt, const QString& title, const QString& defaultText) override {
      if (run_.quiet) return std::nullopt;
      return onThreadOf(&run_.window, [&] { return run_.window.services_.inputBox(prompt, title, defaultText); });
    }
    QString openFileDialog(const QString& caption, const QString& filter, bool multiple,
                           const QString& startFolder) override {
      return onThreadOf(&run_.window,
                        [&] { return run_.window.services_.openFileDialog(caption, filter, multiple, startFolder); });
    }
    QString browseForFolder(const QString& prompt, const QString& startFolder) override {
      return onThreadOf(&run_.window, [&] { return run_.window.services_.browseForFolder(prompt, startFolder); });
    }
    bool openUrl(const QString& url) override {
      return onThreadOf(&run_.window, [&] { return run_.window.services_.openUrl(url); });
    }
    bool startProgram(const QString& program, const QStringList& arguments) override {
      return onThreadOf(&run_.window, [&] { return run_.window.services_.startProgram(program, arguments); });
    }

   private:
    Run& run_;
  };

  // The window as the run's thread sees it: every control is read and
  // written on the window's thread.
  class Host : public SplitRunHost {
   public:
    explicit Host(Run& run) : run_(run) {}

    void showErrorMessage(const std::string& title, const std::string& text) override {
      // What fails once LibreOffice was ended for a stop is the stop's doing.
      if (run_.quiet || run_.officeEnded) return;
      run_.services.messageBox(QString::fromStdString(text), Services::Buttons::Ok, Services::Icon::Warning,
                               QString::fromStdString(title));
    }
    void setBusyPointer() override {
      later([](MainWindow& w) { w.setPointer(Pointer::Busy); });
    }
    void setDefaultPointer() override {
      later([](MainWindow& w) { w.setPointer(Pointer::Default); });
    }
    void bringToFront() override {
      later([](MainWindow& w) {
        w.raise();
        w.activateWindow();
      });
    }
    bool waitForSource(const std::string& path) override {
      std::unique_lock<std::mutex> lock(run_.mutex);
      run_.waitingFor = path;
      // Short rounds: the cutter looks for the file again after each.
      run_.changed.wait_for(lock, std::chrono::milliseconds(100),
                            [&] { return run_.stop || run_.skipWait || run_.asking; });
      run_.changed.wait(lock, [&] { return !run_.asking; });
      const bool goOn = !run_.stop && !run_.skipWait;
      run_.skipWait = false;
      if (!goOn) run_.waitingFor.clear();
      return goOn;
    }
    void slideTaken(int, int) override {
      clearWaiting();
      if (run_.window.runCheckpoint_) run_.window.runCheckpoint_();
    }
    bool stopRequested() override {
      std::unique_lock<std::mutex> lock(run_.mutex);
      // The run holds while the user is asked whether to stop it.
      run_.changed.wait(lock, [&] { return !run_.asking; });
      return run_.stop;
    }
    int itemCount() override {
      return onThreadOf(&run_.window, [&] { return filelist::rowCount(run_.window.fileList); });
    }
    std::string itemText(int index1) override {
      return onThreadOf(&run_.window, [&] { return filelist::rowText(run_.window.fileList, index1).toStdString(); });
    }
    std::int32_t comboInterval() override {
      return onThreadOf(&run_.window, [&] {
        // An entry without an interval would be a custom one: the user is asked.
        return run_.window.frequencyCombo->currentData().toInt();
      });
    }
    std::string outputFolderText() override {
      return onThreadOf(&run_.window, [&] { return run_.window.outputFolderEdit->text().toStdString(); });
    }
    void setProgress(int value) override {
      // Thousands of slides a second: the bar takes the latest value, once
      // per turn of the window's event loop.
      run_.progress.store(value);
      if (!run_.progressPosted.exchange(true)) {
        later([&run = run_](MainWindow& w) {
          run.progressPosted.store(false);
          w.progressBar->setValue(run.progress.load());
        });
      }
    }
    void setProgressText(const std::string& text) override {
      clearWaiting();
      const QString format = text.empty() ? QStringLiteral("%p%") : QString::fromStdString(text);
      later([format](MainWindow& w) { w.progressBar->setFormat(format); });
    }
    Services& services() override { return run_.services; }
    bool presentationEditorRunning() override {
      return run_.window.editorCheck_ ? run_.window.editorCheck_() : IsInteractiveLibreOfficeRunning();
    }
    bool reportAfterStop() override { return !run_.quiet; }

   private:
    template <class F>
    void later(F f) {
      MainWindow* w = &run_.window;
      QMetaObject::invokeMethod(
          w, [w, f] { f(*w); }, Qt::QueuedConnection);
    }
    void clearWaiting() {
      std::lock_guard<std::mutex> lock(run_.mutex);
      run_.waitingFor.clear();
    }
    Run& run_;
  };

  MainWindow& window;
  Host host;
  WindowServices services;
  QThread* thread = nullptr;
  std::atomic<int> progress{0};
  std::atomic<bool> progressPosted{false};
  std::atomic<bool> quiet{false};        // the program is closing
  std::atomic<bool> officeEnded{false};  // LibreOffice was ended for a stop
  std::mutex mutex;
  std::condition_variable changed;
  // Under the mutex:
  bool asking = false;      // "Stop splitting?" is on the screen
  bool endPending = false;  // the run ended while it was
  bool stop = false;        // the run stops
  bool skipWait = false;    // the wait for a missing file ends, the run goes on
  std::string waitingFor;   // the missing file being waited for
};

MainWindow::MainWindow(Services& services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      services_(services) {
  // The object names are the designed control names: skin style sheets
  // select controls by them.
  setObjectName(QStringLiteral("Form1"));
  setFont(arialBold(9));
  whiteBackground(this);
  buildControls();
  setFixedSize(twipsX(8040), twipsY(6240));
}

MainWindow::~MainWindow() {
  if (!run_) return;
  // A window taken down during a run (a test's end) stops it first; the
  // run's questions still need this thread until then.
  run_->quiet = true;
  {
    std::lock_guard<std::mutex> lock(run_->mutex);
    run_->stop = true;
  }
  run_->changed.notify_all();
  while (run_->thread->isRunning()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  run_->thread->wait();
  delete run_->thread;
}

int MainWindow::twipsX(int twips) const { return qRound(twips * logicalDpiX() / 1440.0); }
int MainWindow::twipsY(int twips) const { return qRound(twips * logicalDpiY() / 1440.0); }

void MainWindow::place(QWidget* w, int left, int top, int width, int height) {
  w->setGeometry(twipsX(left), twipsY(top), twipsX(width), twipsY(height));
}

void MainWindow::buildControls() {
  auto button = [&](QPushButton*& b, const char* name, const char* caption) {
    b = new QPushButton(QString::fromLatin1(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setFont(arialBold(11.25));
    QPalette pal = b->palette();
    pal.setColor(QPalette::Button, Qt::white);
    b->setPalette(pal);
    b->setAutoDefault(false);
    b->installEventFilter(this);
  };

  outputFrame = new QGroupBox(QStringLiteral("Save Results To This Folder"), this);
  outputFrame->setObjectName(QStringLiteral("Frame2"));
  whiteBackground(outputFrame);
  place(outputFrame, 120, 4335, 7800, 800);
  outputFolderEdit = new QLineEdit(QStringLiteral("Text1"), outputFrame);
  outputFolderEdit->setObjectName(QStringLiteral("Text1"));
  outputFolderEdit->setMaxLength(32767 * 1024);
  place(outputFolderEdit, 240, 300, 6615, 330);
  browseButton = new QPushButton(QStringLiteral("..."), outputFrame);
  browseButton->setObjectName(QStringLiteral("PushButton6"));
  browseButton->setFont(arialBold(11.25));
  browseButton->setAutoDefault(false);
  browseButton->installEventFilter(this);
  place(browseButton, 6960, 300, 600, 315);

  frequencyFrame = new QGroupBox(QStringLiteral("Split Frequency"), this);
  frequencyFrame->setObjectName(QStringLiteral("Frame1"));
  whiteBackground(frequencyFrame);
  place(frequencyFrame, 120, 3480, 7800, 800);
  frequencyCombo = new QComboBox(frequencyFrame);
  frequencyCombo->setObjectName(QStringLiteral("Combo1"));
  frequencyCombo->setEditable(false);
  place(frequencyCombo, 240, 300, 7335, 345);

  fileList = new QTreeWidget(this);
  fileList->setObjectName(QStringLiteral("ListView1"));
  fileList->setFont(arialBold(9));
  fileList->setRootIsDecorated(false);
  fileList->setSelectionMode(QAbstractItemView::SingleSelection);
  fileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  fileList->setToolTip(
      QStringLiteral("Drag and drop files here. Double-click item to remove it. Move bar to right and out of window to "
                     "reveal full names."));
  fileList->installEventFilter(this);
  fileList->viewport()->installEventFilter(this);
  fileList->setAcceptDrops(true);
  fileList->viewport()->setAcceptDrops(true);
  fileList->setDragDropMode(QAbstractItemView::DropOnly);
  place(fileList, 120, 630, 7800, 1815);

  progressBar = new QProgressBar(this);
  progressBar->setObjectName(QStringLiteral("ProgressBar1"));
  progressBar->setRange(0, kProgressMaximum);
  progressBar->setValue(0);
  place(progressBar, 120, 5745, 7800, 375);

  struct ButtonPlace {
    QPushButton*& button;
    const char* name;
    const char* caption;
    int left, top, width, height;
    void (MainWindow::*handler)();
  };
  const ButtonPlace buttons[] = {
      {addFilesButton, "PushButton1", "Add PowerPoint File(s)", 120, 2535, 3840, 405, &MainWindow::addFiles},
      {addFolderButton, "PushButton4", "Add All File(s) In Folder", 4080, 2535, 3840, 405,
       &MainWindow::addAllFilesInFolder},
      {startButton, "PushButton2", "Start Splitting", 120, 5235, 7800, 405, &MainWindow::startSplitting},
      {samplesButton, "PushButton3", "Load Sample/Example Files", 4080, 3030, 3840, 405, &MainWindow::loadSamples},
      {clearButton, "PushButton5", "Clear List", 120, 3030, 3840, 405, &MainWindow::clearList},
      {helpButton, "PushButton7", "Help", 120, 120, 7800, 405, &MainWindow::showHelp},
  };
  for (const ButtonPlace& b : buttons) {
    button(b.button, b.name, b.caption);
    place(b.button, b.left, b.top, b.width, b.height);
    connect(b.button, &QPushButton::clicked, this, b.handler);
  }
  connect(browseButton, &QPushButton::clicked, this, &MainWindow::chooseOutputFolder);
  stopShortcut_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  stopShortcut_->setEnabled(false);
  connect(stopShortcut_, &QShortcut::activated, this, [this] { requestStop(); });
  connect(outputFolderEdit, &QLineEdit::textChanged, this, &MainWindow::rememberOutputFolder);

  // Tab order as designed, less the controls that take no focus (the
  // progress bar and the frames).
  QWidget* order[] = {fileList,      frequencyCombo, addFilesButton,   addFolderButton, startButton,
                      samplesButton, clearButton,    outputFolderEdit, browseButton,    helpButton};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  // Pointer rules need mouse moves without a pressed button.
  for (QWidget* w : std::initializer_list<QWidget*>{this, frequencyFrame, outputFrame, fileList->viewport(),
                                                    addFilesButton, startButton, samplesButton, addFolderButton,
                                                    clearButton, browseButton, helpButton}) {
    w->setMouseTracking(true);
    if (w != this) w->installEventFilter(this);
  }
  installEventFilter(this);
}

void MainWindow::setPointer(Pointer pointer) {
  pointer_ = pointer;
  switch (pointer) {
    case Pointer::Busy:
      setCursor(Qt::WaitCursor);
      break;
    case Pointer::Hand:
      setCursor(handPointer_ ? *handPointer_ : QCursor(Qt::PointingHandCursor));
      break;
    case Pointer::Default:
      unsetCursor();
      break;
  }
}

void MainWindow::loadHandPointer() {
  const QString cursorFile = programFolder() + QStringLiteral("/HAND-M.CUR");
  if (!FileExists(cursorFile.toStdString())) return;
  QImageReader reader(cursorFile);
  const QImage image = reader.read();
  if (image.isNull()) throw Failure("The pointer file " + cursorFile.toStdString() + " is not a cursor picture");
  // The hot spot sits in the cursor file's directory entry.
  int hotX = -1, hotY = -1;
  QFile f(cursorFile);
  if (f.open(QIODevice::ReadOnly)) {
    const QByteArray head = f.read(14);
    if (head.size() == 14 && head[2] == 2) {
      hotX = static_cast<unsigned char>(head[10]) | (static_cast<unsigned char>(head[11]) << 8);
      hotY = static_cast<unsigned char>(head[12]) | (static_cast<unsigned char>(head[13]) << 8);
    }
  }
  handPointer_ = QCursor(QPixmap::fromImage(image), hotX, hotY);
}

void MainWindow::load() {
  RunHost host(*this);
  // A step that fails is reported with its place in the sequence, and
  // start-up goes on.
  Trap trap(host, tags::kFormLoad);
  loading_ = true;
  trap.run(1, [&] { applySkin(); });
  trap.run(2, [&] { CentreFormOnScreen(this); });
  trap.run(3, [&] { loadHandPointer(); });
  trap.run(4, [&] { openHomePageByChance(); });
  trap.run(5, [&] {
    splash_ = std::make_unique<Splash>();
    if (skin_.skinsNewWindows()) splash_->setStyleSheet(skin_.sheet());
    splash_->showFor(programFolder(), splashPause_ >= 0 ? splashPause_ : (IsDevelopmentRun() ? 0.4 : 4.0));
  });
  trap.run(6, [&] { setWindowTitle(kApplicationTitle); });
  trap.run(7, [&] {
    QIcon icon;
    for (int size : {32, 48, 128, 256})
      icon.addFile(QStringLiteral(":/icons/orvanta-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
  });
  trap.run(8, [&] { filelist::createColumn(fileList, twipsX(filelist::kColumnWidthTwips)); });
  trap.run(9, [&] {
    for (const SplitFrequency& entry : SplitFrequencyEntries()) {
      frequencyCombo->addItem(QString::fromStdString(entry.text), entry.interval);
    }
    frequencyCombo->setCurrentIndex(2);
  });
  trap.run(10,
           [&] { outputFolderEdit->setText(settings::Read(QStringLiteral("Text1"), DesktopFolderWithSeparator())); });
  trap.run(11, [&] { checkEngineAvailable(); });
  loading_ = false;
}

void MainWindow::applySkin() {
  const QString skinFile = programFolder() + QStringLiteral("/x/o.cjs");
  const QFileInfo info(skinFile);
  if (!info.exists() || !info.isFile() || info.isHidden()) return;
  // Button face for the window and for frames, labels, check boxes and
  // option buttons; other controls keep their colours.
  const QColor face = QApplication::palette().color(QPalette::Button);
  auto paint = [&](QWidget* w) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, face);
    w->setPalette(pal);
  };
  paint(this);
  for (QWidget* w : findChildren<QWidget*>()) {
    if (qobject_cast<QGroupBox*>(w) || qobject_cast<QLabel*>(w) || qobject_cast<QCheckBox*>(w) ||
        qobject_cast<QRadioButton*>(w)) {
      paint(w);
    }
  }
  skin_.LoadSkin(skinFile, QString());
  skin_.SetOptions(skin_.Options() | 1);
  skin_.SetSkinDialogs(true);
  skin_.SetSkinNewWindows(true);
  skin_.ApplyWindow(this);
}

void MainWindow::openHomePageByChance() {
  int n = 0;
  if (dice_) {
    n = dice_();
  } else {
    QRandomGenerator rng(static_cast<quint32>(QTime::currentTime().msecsSinceStartOfDay() / 1000));
    n = static_cast<int>(rng.bounded(100)) + 1;
  }
  if (n == 7) services_.openUrl(kHomePage);
}

namespace {

// Our own engine does the presentation work, so creating it can only fail
// when something is badly wrong with the program itself.
bool EngineCanStart() {
  try {
    engine::Application app;
    return true;
  } catch (...) {
    // The caller's message is the report: it names what the user must do,
    // which the failure's own description would not.
    return false;
  }
}

}  // namespace

void MainWindow::checkEngineAvailable() {
  if (EngineCanStart()) return;
  services_.messageBox(
      QStringLiteral(
          "PowerPoint is not installed on this computer. You need to have it installed to use this software."),
      Services::Buttons::Ok, Services::Icon::None, kApplicationTitle);
}

void MainWindow::chooseOutputFolder() {
  RunHost host(*this);
  Trap trap(host, tags::kPushButton6);
  QString folder;
  trap.run(100, [&] { folder = chooseFolder(QStringLiteral("Please select folder:")); });
  if (trap.test(
          102, [&] { return folder.isEmpty(); }, false))
    return;
  if (trap.test(
          104, [&] { return !folder.endsWith(QLatin1Char('/')); }, true)) {
    trap.run(106, [&] { outputFolderEdit->setText(folder + QLatin1Char('/')); });
  } else {
    trap.run(108, [&] { outputFolderEdit->setText(folder); });
  }
}

void MainWindow::showHelp() {
  RunHost host(*this);
  Trap trap(host, tags::kPushButton7);
  trap.run(100, [&] {
    services_.messageBox(
        QStringLiteral("The font size and style in the created split files may vary from the original.\r\r"
                       "Questions? Please contact Team Calverine at ") +
            kContactPage,
        Services::Buttons::Ok, Services::Icon::None, kApplicationTitle);
  });
}

void MainWindow::startSplitting() {
  if (run_) {
    requestStop();
    return;
  }
  if (walking()) return;
  run_ = std::make_unique<Run>(*this);
  Run* run = run_.get();
  run->thread = QThread::create([run] { SplitListedFiles(run->host); });
  connect(run->thread, &QThread::finished, this, &MainWindow::runEnded);
  updateControls();
  run->thread->start();
}

void MainWindow::runEnded() {
  if (!run_ || run_->thread->isRunning()) return;
  if (run_->asking) {
    // The run ended while "Stop splitting?" is still on the screen: the
    // question's handler finishes it.
    run_->endPending = true;
    return;
  }
  run_->thread->wait();
  delete run_->thread;
  run_.reset();
  progressBar->setFormat(QStringLiteral("%p%"));
  updateControls();
  emit runFinished();
  if (endSignal_ != 0) {
    endBySignal();
    return;
  }
  if (closeAfterRun_) close();
}

void MainWindow::endBySignal() {
  if (signalEnd_) {
    signalEnd_(endSignal_);
    return;
  }
  std::signal(endSignal_, SIG_DFL);
  std::raise(endSignal_);
}

void MainWindow::requestStop(bool closing) {
  if (!run_) return;
  Run& run = *run_;
  QString missing;
  {
    std::lock_guard<std::mutex> lock(run.mutex);
    if (run.asking || run.stop) return;
    run.asking = true;
    missing = QString::fromStdString(GetFileName(run.waitingFor));
  }
  QString text = QStringLiteral("Stop splitting?");
  if (!missing.isEmpty()) {
    text += QStringLiteral("\r\n\r\n%1 is not there. Yes stops splitting; No skips it and goes on with the next file.")
                .arg(missing);
  }
  Services::Answer answer = Services::Answer::No;
  try {
    answer = services_.messageBox(text, Services::Buttons::YesNo, Services::Icon::None, kApplicationTitle);
  } catch (...) {
    // A question that cannot be asked stops nothing; the run goes on.
  }
  {
    std::lock_guard<std::mutex> lock(run.mutex);
    run.asking = false;
    if (answer == Services::Answer::Yes) {
      run.stop = true;
      if (closing) {
        closeAfterRun_ = true;
        run.quiet = true;
      }
    } else if (!missing.isEmpty() && !run.waitingFor.empty()) {
      run.skipWait = true;
    }
  }
  run.changed.notify_all();
  if (answer == Services::Answer::Yes) {
    // LibreOffice at work for the run goes at once; its files go with the
    // cut's private folder.
    if (EndOfficeRuns() > 0) run.officeEnded = true;
    progressBar->setFormat(QStringLiteral("Stopping..."));
  }
  if (run.endPending) runEnded();
}

void MainWindow::stopForSignal(int signalNumber) {
  if (endSignal_ == 0) endSignal_ = signalNumber;
  if (!run_) {
    endBySignal();  // nothing under way: end at once
    return;
  }
  run_->quiet = true;
  {
    std::lock_guard<std::mutex> lock(run_->mutex);
    run_->stop = true;
    run_->asking = false;
  }
  run_->changed.notify_all();
  if (EndOfficeRuns() > 0) run_->officeEnded = true;
  // Boxes the run is waiting on close with the answer that ends it soonest.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == this || !w->isVisible() || !w->isModal()) continue;
    if (auto* dialog = qobject_cast<QDialog*>(w)) {
      dialog->reject();
    } else {
      w->close();
    }
  }
}

void MainWindow::updateControls() {
  const bool locked = listLocked();
  for (QWidget* w : std::initializer_list<QWidget*>{addFilesButton, addFolderButton, samplesButton, clearButton,
                                                    frequencyCombo, outputFolderEdit, browseButton}) {
    w->setEnabled(!locked);
  }
  startButton->setEnabled(!walking());
  startButton->setText(running() ? QStringLiteral("Stop Splitting") : QStringLiteral("Start Splitting"));
  fileList->viewport()->setAcceptDrops(!locked);
  if (stopShortcut_) stopShortcut_->setEnabled(running());
}

void MainWindow::offWindowThread(const std::function<void()>& work) {
  std::exception_ptr error;
  QEventLoop loop;
  ++walkDepth_;
  updateControls();
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // Closing the window ends this loop early: the work is then waited for.
  loop.exec();
  worker.join();
  --walkDepth_;
  updateControls();
  if (error) std::rethrow_exception(error);
}

void MainWindow::rememberOutputFolder() { settings::Save(QStringLiteral("Text1"), outputFolderEdit->text()); }

QString MainWindow::programFolder() const {
  return programFolder_.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder_;
}

QString MainWindow::dialogStartFolder() const {
  return lastDialogFolder_.isEmpty() ? outputFolderEdit->text() : lastDialogFolder_;
}

QString MainWindow::chooseFolder(const QString& prompt) {
  QString folder = services_.browseForFolder(prompt, dialogStartFolder());
  // Only the root keeps its closing separator.
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  if (!folder.isEmpty()) lastDialogFolder_ = folder;
  return folder;
}

void MainWindow::addFiles() {
  RunHost host(*this);
  Trap trap(host, tags::kPushButton1);
  QString fileName;
  QString title, filter;
  trap.run(104, [&] { fileName.clear(); });
  trap.run(108, [&] { title = QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"); });
  trap.run(110, [&] {
    filter = QStringLiteral(
        "PowerPoint Files (*.p*)|*.p*|All Files (*.*)|*.*|OpenDocument Presentations (*.odp *.otp)|*.odp *.otp|");
  });
  trap.run(112, [&] { fileName = services_.openFileDialog(title, filter, true, dialogStartFolder()); });
  if (trap.test(
          114, [&] { return fileName.isEmpty(); }, false))
    return;
  QStringList parts;
  trap.run(116, [&] { parts = fileName.split(QChar(u'\0')); });
  const qsizetype highest = parts.size() - 1;
  if (highest == 0) {  // [118]
    QString path;
    trap.run(120, [&] { path = parts.at(0); });
    trap.run(122, [&] { filelist::appendRow(fileList, path); });
    if (!path.isEmpty()) lastDialogFolder_ = QFileInfo(path).absolutePath();
    return;
  }
  if (highest > 0) {  // [124]
    lastDialogFolder_ = parts.at(0);
    for (qsizetype i = 1; i <= highest; ++i) {  // [126], [128]
      QString path;
      trap.run(136, [&] { path = parts.at(0) + QLatin1Char('/') + parts.at(i); });
      trap.run(138, [&] { path = folderwalk::MendRootSeparator(path); });
      trap.run(140, [&] { filelist::appendRow(fileList, path); });
    }
  }
}

void MainWindow::loadSamples() {
  RunHost host(*this);
  Trap trap(host, tags::kPushButton3);
  const QString folder = programFolder();
  std::vector<QString> names;
  trap.run(100,
           [&] { names = folderwalk::ListMatchingFiles(folder + QStringLiteral("/Samples"), QStringLiteral("*.*")); });
  for (size_t i = 1; i < names.size(); ++i) {  // [102]
    trap.run(104, [&] { filelist::appendRow(fileList, folder + QStringLiteral("/Samples/") + names[i]); });
  }
  Services::Answer answer = Services::Answer::No;
  trap.run(106, [&] {
    answer = services_.messageBox(
        QStringLiteral("Would you like this software to open the folder where these sample files are stored (so that "
                       "you can view them before working with them)?"),
        Services::Buttons::YesNo, Services::Icon::None, kApplicationTitle);
  });
  if (answer == Services::Answer::Yes) {
    trap.run(108, [&] { services_.openUrl(QUrl::fromLocalFile(folder + QStringLiteral("/Samples/")).toString()); });
  }
}

void MainWindow::addAllFilesInFolder() {
  RunHost host(*this);
  Trap trap(host, tags::kPushButton4);
  QString extension;
  trap.run(100, [&] {
    extension = services_
                    .inputBox(QStringLiteral(
                                  "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for "
                                  "all doc files, etc.)"),
                              kApplicationTitle, QStringLiteral("ppt"))
                    .value_or(QString());
  });
  if (trap.test(
          102, [&] { return extension.isEmpty(); }, false))
    return;
  QString folder;
  trap.run(104, [&] { folder = chooseFolder(QStringLiteral("Please select folder:")); });
  if (trap.test(
          106, [&] { return folder.isEmpty(); }, false))
    return;
  trap.run(112, [&] { setPointer(Pointer::Busy); });
  std::vector<QString> folders;
  trap.run(114, [&] { folders.push_back(folder + QLatin1Char('/')); });
  trap.run(116, [&] { offWindowThread([&] { folderwalk::CollectSubfolders(folders, true); }); });
  std::vector<Listing> listings;
  trap.run(122, [&] { listings = listFolders(folders, QStringLiteral("*.") + extension); });
  for (size_t f = 0; f < folders.size(); ++f) {  // [118]
    const QString& entry = folders[f];
    QString path;
    trap.run(120, [&] { path = entry.left(entry.size() - 1); });
    std::vector<QString> names;
    trap.run(122, [&] { names = listings.at(f).take(); });
    for (size_t i = 1; i < names.size(); ++i) {  // [124]
      if (!trap.test(
              126, [&] { return !names[i].startsWith(QLatin1Char('~')); }, true))
        continue;
      QString row;
      trap.run(128, [&] { row = path + QLatin1Char('/') + names[i]; });
      trap.run(132, [&] { filelist::appendRow(fileList, folderwalk::MendRootSeparator(row)); });
    }
  }
  trap.run(136, [&] { setPointer(Pointer::Default); });
}

std::vector<MainWindow::Listing> MainWindow::listFolders(const std::vector<QString>& folders, const QString& pattern) {
  std::vector<Listing> listings(folders.size());
  offWindowThread([&] {
    for (size_t f = 0; f < folders.size(); ++f) {
      try {
        // Each folder's files come in name order, whatever order the file
        // system lists them in.
        std::vector<QString> names = folderwalk::ListMatchingFiles(folders[f].left(folders[f].size() - 1), pattern);
        if (names.size() > 1) std::sort(names.begin() + 1, names.end(), folderwalk::NameOrder);
        listings[f].names = std::move(names);
      } catch (...) {
        listings[f].error = std::current_exception();
      }
    }
  });
  return listings;
}

std::vector<QString> MainWindow::Listing::take() {
  if (error) std::rethrow_exception(error);
  return std::move(names);
}

bool MainWindow::acceptsDrop(const QMimeData* mime) const { return !listLocked() && mime && mime->hasUrls(); }

void MainWindow::addDroppedPaths(const QMimeData* mime) {
  if (!mime) return;
  RunHost host(*this);
  Trap trap(host, tags::kListView1DragDrop);
  QStringList paths;
  trap.run(100, [&] {
    for (const QUrl& url : mime->urls()) {
      if (url.isLocalFile()) paths << url.toLocalFile();
    }
  });
  for (const QString& dropped : paths) {  // [102]
    QString path;
    trap.run(104, [&] {
      path = dropped;
      while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    });
    // A hidden folder is not reported by the folder search and so counts
    // as a file; a path that cannot be examined counts as a file too.
    const bool folder = trap.test(
        106,
        [&] {
          const QFileInfo info(path);
          return info.isDir() && !info.isHidden();
        },
        false);
    if (!folder) {
      trap.run(108, [&] { filelist::appendRow(fileList, path); });
      continue;
    }
    std::vector<QString> folders;
    trap.run(110, [&] { folders.push_back(path == QStringLiteral("/") ? path : path + QLatin1Char('/')); });
    trap.run(112, [&] { offWindowThread([&] { folderwalk::CollectSubfolders(folders, true); }); });
    std::vector<Listing> listings;
    trap.run(118, [&] { listings = listFolders(folders, QStringLiteral("*.*")); });
    for (size_t f = 0; f < folders.size(); ++f) {  // [114]
      const QString& entry = folders[f];
      QString dir;
      trap.run(116, [&] { dir = entry.left(entry.size() - 1); });
      std::vector<QString> names;
      trap.run(118, [&] { names = listings.at(f).take(); });
      for (size_t i = 1; i < names.size(); ++i) {  // [120]
        if (!trap.test(
                122, [&] { return !names[i].startsWith(QLatin1Char('~')); }, true))
          continue;
        trap.run(124, [&] { filelist::appendRow(fileList, dir + QLatin1Char('/') + names[i]); });
      }
    }
  }
}

void MainWindow::clearList() {
  RunHost host(*this);
  Trap trap(host, tags::kPushButton5);
  trap.run(100, [&] {
    fileList->clear();
    // New rows start at the left, not where long paths left the view.
    fileList->horizontalScrollBar()->setValue(fileList->horizontalScrollBar()->minimum());
  });
}

void MainWindow::removeSelectedFile() {
  // Untrapped as designed: taking a row out of the list's own items does no
  // input or output and cannot fail short of running out of memory.
  if (listLocked()) return;
  filelist::removeSelectedRow(fileList);
}

void MainWindow::listKeyPressed(int keyCode) {
  if (keyCode == Qt::Key_Delete) removeSelectedFile();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
    // The hand over the buttons, the arrow elsewhere; never replacing the
    // busy pointer of a run or a walk.
    if (pointer_ != Pointer::Busy) {
      if (qobject_cast<QPushButton*>(watched)) {
        setPointer(Pointer::Hand);
      } else if (event->type() == QEvent::MouseMove && (watched == this || watched == frequencyFrame ||
                                                        watched == outputFrame || watched == fileList->viewport())) {
        // A move that a button passed up to its container is not a move
        // over the container's own background.
        auto* container = static_cast<QWidget*>(watched);
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        QWidget* under = container->childAt(at);
        if (!under || watched == fileList->viewport() || !qobject_cast<QPushButton*>(under))
          setPointer(Pointer::Default);
      }
    }
  }
  if (watched == fileList && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Delete) {
      listKeyPressed(key->key());
      return true;
    }
  }
  if (watched == fileList->viewport() && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
    auto* drag = static_cast<QDragMoveEvent*>(event);
    if (acceptsDrop(drag->mimeData())) {
      drag->acceptProposedAction();
    } else {
      drag->ignore();
    }
    return true;
  }
  if (watched == fileList->viewport() && event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    if (acceptsDrop(drop->mimeData())) {
      addDroppedPaths(drop->mimeData());
      drop->acceptProposedAction();
    } else {
      drop->ignore();
    }
    return true;
  }
  if (watched == fileList->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    // A double-click on a row selects that row first.
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (QTreeWidgetItem* item = fileList->itemAt(mouse->position().toPoint())) fileList->setCurrentItem(item);
    removeSelectedFile();
    return false;
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (loading_) {
    // Start-up's splash pause runs nested inside the window's loading.
    event->accept();
    std::exit(0);
  }
  if (run_) {
    // The run is asked to stop first; the window closes once it has.
    event->ignore();
    if (!closeAfterRun_) requestStop(true);
    return;
  }
  event->accept();
  // A folder walk under way is waited for as its loop ends with this one.
  QApplication::quit();
}

}  // namespace orvanta
