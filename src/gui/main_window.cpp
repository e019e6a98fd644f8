#include "main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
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
#include <QThread>
#include <QTime>
#include <QTreeWidget>
#include <QUrl>
#include <cstdlib>

#include "engine.h"
#include "error_trap.h"
#include "file_list.h"
#include "folder_walk.h"
#include "naming.h"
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

// The window as the split run (and every trapped handler) sees it.
class MainWindow::RunHost : public SplitRunHost {
 public:
  explicit RunHost(MainWindow& w) : w_(w) {}

  void showErrorMessage(const std::string& title, const std::string& text) override {
    w_.services_.messageBox(QString::fromStdString(text), Services::Buttons::Ok, Services::Icon::Warning,
                            QString::fromStdString(title));
  }
  void setBusyPointer() override { w_.setPointer(Pointer::Busy); }
  void setDefaultPointer() override { w_.setPointer(Pointer::Default); }
  void bringToFront() override {
    w_.raise();
    w_.activateWindow();
  }
  bool waitForSource(const std::string&) override {
    // The window stays responsive while a listed file is missing; the short
    // sleep keeps the wait from holding a core busy.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(50);
    return true;
  }
  int itemCount() override { return filelist::rowCount(w_.fileList); }
  std::string itemText(int index1) override { return filelist::rowText(w_.fileList, index1).toStdString(); }
  std::string comboText() override { return w_.frequencyCombo->currentText().toStdString(); }
  std::string outputFolderText() override { return w_.outputFolderEdit->text().toStdString(); }
  void setProgress(int value) override {
    w_.progressBar->setValue(value);
    // Painted at once, without processing input: nothing new can start
    // nested inside the run.
    w_.progressBar->repaint();
  }
  Services& services() override { return w_.services_; }
  bool presentationEditorRunning() override { return w_.editorCheck_ ? w_.editorCheck_() : IsPowerPointRunning(); }

 private:
  MainWindow& w_;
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

MainWindow::~MainWindow() = default;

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
    for (const std::string& entry : SplitFrequencyEntries()) frequencyCombo->addItem(QString::fromStdString(entry));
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
  RunHost host(*this);
  ++busyDepth_;
  SplitListedFiles(host);
  --busyDepth_;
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
  trap.run(110, [&] { filter = QStringLiteral("PowerPoint Files (*.p*)|*.p*|All Files (*.*)|*.*|"); });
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
      trap.run(138, [&] { path = filelist::MendRootSeparator(path); });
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
           [&] { names = filelist::ListMatchingFiles(folder + QStringLiteral("/Samples"), QStringLiteral("*.*")); });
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
  trap.run(116, [&] { filelist::CollectSubfolders(folders, true, [] { QCoreApplication::processEvents(); }); });
  for (const QString& entry : folders) {  // [118]
    QString path;
    trap.run(120, [&] { path = entry.left(entry.size() - 1); });
    std::vector<QString> names;
    trap.run(122, [&] { names = filelist::ListMatchingFiles(path, QStringLiteral("*.") + extension); });
    for (size_t i = 1; i < names.size(); ++i) {  // [124]
      if (!trap.test(
              126, [&] { return !names[i].startsWith(QLatin1Char('~')); }, true))
        continue;
      QString row;
      trap.run(128, [&] { row = path + QLatin1Char('/') + names[i]; });
      trap.run(132, [&] { filelist::appendRow(fileList, filelist::MendRootSeparator(row)); });
    }
  }
  trap.run(136, [&] { setPointer(Pointer::Default); });
}

bool MainWindow::acceptsDrop(const QMimeData* mime) const { return mime && mime->hasUrls(); }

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
    trap.run(112, [&] { filelist::CollectSubfolders(folders, true, [] { QCoreApplication::processEvents(); }); });
    for (const QString& entry : folders) {  // [114]
      QString dir;
      trap.run(116, [&] { dir = entry.left(entry.size() - 1); });
      std::vector<QString> names;
      trap.run(118, [&] { names = filelist::ListMatchingFiles(dir, QStringLiteral("*.*")); });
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
  trap.run(100, [&] { fileList->clear(); });
}

void MainWindow::removeSelectedFile() {
  // Untrapped as designed: taking a row out of the list's own items does no
  // input or output and cannot fail short of running out of memory.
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
  event->accept();
  // Closing ends the program at once, also from inside a run that is
  // waiting for a file (its nested event processing would otherwise go on).
  if (busyDepth_ > 0 || loading_) std::exit(0);
  QApplication::quit();
}

}  // namespace orvanta
