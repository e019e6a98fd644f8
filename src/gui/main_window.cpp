#include "main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTreeWidget>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <thread>

#include "error_trap.h"
#include "file_list.h"
#include "services_error_sink.h"
#include "settings.h"
#include "splash.h"
#include "split_run.h"
#include "window_run.h"

namespace orvanta {

namespace {

QFont arialBold(double points) {
  QFont f(QStringLiteral("Arial"));
  f.setPointSizeF(points);
  f.setBold(true);
  return f;
}

// The designed white, with the dark text that reads on it: a dark theme's
// light text would vanish on it. Controls inside (the drop-down, the browse
// button) take the same pair; text boxes and the list keep the theme's.
void whiteBackground(QWidget* w) {
  QPalette pal = w->palette();
  for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button}) pal.setColor(role, Qt::white);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText}) {
    pal.setColor(role, Qt::black);
    // A control that is off during a run still says what it is.
    pal.setColor(QPalette::Disabled, role, QColor(0x60, 0x60, 0x60));
  }
  w->setPalette(pal);
  w->setAutoFillBackground(true);
}

}  // namespace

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

// A run still under way (a test's end) is stopped by its own destructor.
MainWindow::~MainWindow() = default;

int MainWindow::twipsX(int twips) const { return qRound(twips * logicalDpiX() / 1440.0); }
int MainWindow::twipsY(int twips) const { return qRound(twips * logicalDpiY() / 1440.0); }

void MainWindow::place(QWidget* w, int left, int top, int width, int height) {
  w->setGeometry(twipsX(left), twipsY(top), twipsX(width), twipsY(height));
}

void MainWindow::buildControls() {
  buildFrames();
  buildList();
  buildButtons();
  stopShortcut_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  stopShortcut_->setEnabled(false);
  connect(stopShortcut_, &QShortcut::activated, this, [this] { requestStop(); });
  addFilesShortcut_ = new QShortcut(QKeySequence::Open, this);
  connect(addFilesShortcut_, &QShortcut::activated, this, [this] {
    if (!listLocked()) addFiles();
  });
  connect(outputFolderEdit, &QLineEdit::textChanged, this, &MainWindow::rememberOutputFolder);
  describeControls();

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

void MainWindow::buildFrames() {
  outputFrame = new QGroupBox(QStringLiteral("Save Results To This Folder"), this);
  outputFrame->setObjectName(QStringLiteral("Frame2"));
  whiteBackground(outputFrame);
  place(outputFrame, 120, 4335, 7800, 800);
  outputFolderEdit = new QLineEdit(QStringLiteral("Text1"), outputFrame);
  outputFolderEdit->setObjectName(QStringLiteral("Text1"));
  outputFolderEdit->setMaxLength(32767 * 1024);
  place(outputFolderEdit, 240, 300, 6615, 330);

  frequencyFrame = new QGroupBox(QStringLiteral("Split Frequency"), this);
  frequencyFrame->setObjectName(QStringLiteral("Frame1"));
  whiteBackground(frequencyFrame);
  place(frequencyFrame, 120, 3480, 7800, 800);
  frequencyCombo = new QComboBox(frequencyFrame);
  frequencyCombo->setObjectName(QStringLiteral("Combo1"));
  frequencyCombo->setEditable(false);
  place(frequencyCombo, 240, 300, 7335, 345);
}

void MainWindow::buildList() {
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
}

void MainWindow::buildButtons() {
  struct ButtonPlace {
    QPushButton*& button;
    QWidget* container;
    const char* name;
    const char* caption;
    int left, top, width, height;
    void (MainWindow::*handler)();
  };
  const ButtonPlace buttons[] = {
      {addFilesButton, this, "PushButton1", "Add PowerPoint File(s)", 120, 2535, 3840, 405, &MainWindow::addFiles},
      {addFolderButton, this, "PushButton4", "Add All File(s) In Folder", 4080, 2535, 3840, 405,
       &MainWindow::addAllFilesInFolder},
      {startButton, this, "PushButton2", "Start Splitting", 120, 5235, 7800, 405, &MainWindow::startSplitting},
      {samplesButton, this, "PushButton3", "Load Sample/Example Files", 4080, 3030, 3840, 405,
       &MainWindow::loadSamples},
      {clearButton, this, "PushButton5", "Clear List", 120, 3030, 3840, 405, &MainWindow::clearList},
      {helpButton, this, "PushButton7", "Help", 120, 120, 7800, 405, &MainWindow::showHelp},
      {browseButton, outputFrame, "PushButton6", "...", 6960, 300, 600, 315, &MainWindow::chooseOutputFolder},
  };
  for (const ButtonPlace& b : buttons) {
    b.button = new QPushButton(QString::fromLatin1(b.caption), b.container);
    b.button->setObjectName(QString::fromLatin1(b.name));
    b.button->setFont(arialBold(11.25));
    whiteBackground(b.button);
    b.button->setAutoFillBackground(false);
    b.button->setAutoDefault(false);
    b.button->installEventFilter(this);
    place(b.button, b.left, b.top, b.width, b.height);
    connect(b.button, &QPushButton::clicked, this, b.handler);
  }
}

void MainWindow::describeControls() {
  struct Description {
    QWidget* widget;
    const char* name;  // nullptr: the caption is the name
    const char* description;
  };
  const Description descriptions[] = {
      {fileList, "Files to split",
       "The presentations to split, one per row. Delete or a double-click removes the selected row; files and "
       "folders can be dropped here."},
      {addFilesButton, nullptr, "Opens a file dialog to add presentations to the list. Shortcut: Ctrl+O."},
      {addFolderButton, nullptr, "Adds every file of one extension in a folder and its sub-folders."},
      {clearButton, nullptr, "Removes every file from the list."},
      {samplesButton, nullptr, "Adds the sample presentations that come with the program."},
      {frequencyFrame, nullptr, "How many slides each piece holds."},
      {frequencyCombo, "Split Frequency", "How many slides each piece holds."},
      {outputFrame, nullptr, "The folder the pieces are written into."},
      {outputFolderEdit, "Save Results To This Folder", "The folder the pieces are written into."},
      {browseButton, "Choose Output Folder", "Opens a folder browser to choose where the pieces are written."},
      {startButton, nullptr, "Splits every listed file; during a run it stops the run. Esc stops too."},
      {progressBar, "Progress", "How far the run is, with the deck and the slide being cut."},
      {helpButton, nullptr, "Shows a note on the pieces and where to ask questions."},
  };
  for (const Description& d : descriptions) {
    if (d.name) d.widget->setAccessibleName(QString::fromLatin1(d.name));
    d.widget->setAccessibleDescription(QString::fromLatin1(d.description));
  }
  // Buttons and frames are named by their captions, which assistive
  // technology reads by itself; the frames label the controls they hold.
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

void MainWindow::chooseOutputFolder() {
  ServicesErrorSink host(services_);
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
  ServicesErrorSink host(services_);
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
  // The controls are locked while the run lasts: it is given their values
  // once, here.
  RunInputs inputs;
  for (int i = 1; i <= filelist::rowCount(fileList); ++i)
    inputs.files.push_back(filelist::rowText(fileList, i).toStdString());
  // An entry without an interval would be a custom one: the run asks.
  inputs.interval = frequencyCombo->currentData().toInt();
  inputs.outputFolder = outputFolderEdit->text().toStdString();
  run_ = std::make_unique<WindowRun>(*this, services_, editorCheck_, std::move(inputs));
  updateControls();
  run_->start([this] { runEnded(); });
}

void MainWindow::runEnded() {
  if (!run_ || run_->threadRunning()) return;
  if (run_->asking()) {
    // The run ended while a question about stopping is still on the
    // screen: the question's handler finishes it.
    run_->markEndPending();
    return;
  }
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
  if (run_->askToStop(closing)) {
    if (closing) closeAfterRun_ = true;
    progressBar->setFormat(QStringLiteral("Stopping..."));
  }
  if (run_->endPendingSinceQuestion()) runEnded();
}

void MainWindow::stopForSignal(int signalNumber) {
  if (endSignal_ == 0) endSignal_ = signalNumber;
  if (!run_) {
    endBySignal();  // nothing under way: end at once
    return;
  }
  run_->stopNow();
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
  if (addFilesShortcut_) addFilesShortcut_->setEnabled(!locked);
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

void MainWindow::listFile(const QString& path) { filelist::appendRow(fileList, path); }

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

void MainWindow::clearList() {
  ServicesErrorSink host(services_);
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
