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

// The window as the split run sees it.
class Form1::RunHost : public SplitRunHost {
 public:
  explicit RunHost(Form1& f) : f_(f) {}

  void showErrorMessage(const std::string& title, const std::string& text) override {
    f_.services_.messageBox(QString::fromStdString(text), Services::Buttons::Ok, Services::Icon::Warning,
                            QString::fromStdString(title));
  }
  void setBusyPointer() override { f_.setMousePointer(11); }
  void setDefaultPointer() override { f_.setMousePointer(0); }
  void bringToFront() override {
    f_.raise();
    f_.activateWindow();
  }
  bool waitForSource(const std::string&) override {
    // The window stays responsive while a listed file is missing; the short
    // sleep keeps the wait from holding a core busy.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(50);
    return true;
  }
  int itemCount() override { return filelist::rowCount(f_.ListView1); }
  std::string itemText(int index1) override { return filelist::rowText(f_.ListView1, index1).toStdString(); }
  std::string comboText() override { return f_.Combo1->currentText().toStdString(); }
  std::string outputFolderText() override { return f_.Text1->text().toStdString(); }
  void setProgress(int value) override {
    f_.ProgressBar1->setValue(value);
    // Painted at once, without processing input: nothing new can start
    // nested inside the run.
    f_.ProgressBar1->repaint();
  }
  Answer messageBox(const std::string& text, bool yesNo) override {
    auto a =
        f_.services_.messageBox(QString::fromStdString(text), yesNo ? Services::Buttons::YesNo : Services::Buttons::Ok,
                                Services::Icon::None, kApplicationTitle);
    return a == Services::Answer::Yes ? Answer::Yes : a == Services::Answer::No ? Answer::No : Answer::Ok;
  }
  std::optional<std::string> inputBox(const std::string& prompt, const std::string& defaultText) override {
    auto a =
        f_.services_.inputBox(QString::fromStdString(prompt), kApplicationTitle, QString::fromStdString(defaultText));
    if (!a) return std::nullopt;
    return a->toStdString();
  }
  bool presentationEditorRunning() override { return f_.editorCheck_ ? f_.editorCheck_() : IsPowerPointRunning(); }

 private:
  Form1& f_;
};

Form1::Form1(Services& services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      services_(services) {
  setObjectName(QStringLiteral("Form1"));
  setFont(arialBold(9));
  whiteBackground(this);
  buildControls();
  setFixedSize(twipsX(8040), twipsY(6240));
}

Form1::~Form1() = default;

int Form1::twipsX(int twips) const { return qRound(twips * logicalDpiX() / 1440.0); }
int Form1::twipsY(int twips) const { return qRound(twips * logicalDpiY() / 1440.0); }

void Form1::place(QWidget* w, int left, int top, int width, int height) {
  w->setGeometry(twipsX(left), twipsY(top), twipsX(width), twipsY(height));
}

void Form1::buildControls() {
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

  Frame2 = new QGroupBox(QStringLiteral("Save Results To This Folder"), this);
  Frame2->setObjectName(QStringLiteral("Frame2"));
  whiteBackground(Frame2);
  place(Frame2, 120, 4335, 7800, 800);
  Text1 = new QLineEdit(QStringLiteral("Text1"), Frame2);
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setMaxLength(32767 * 1024);
  place(Text1, 240, 300, 6615, 330);
  PushButton6 = new QPushButton(QStringLiteral("..."), Frame2);
  PushButton6->setObjectName(QStringLiteral("PushButton6"));
  PushButton6->setFont(arialBold(11.25));
  PushButton6->setAutoDefault(false);
  PushButton6->installEventFilter(this);
  place(PushButton6, 6960, 300, 600, 315);

  Frame1 = new QGroupBox(QStringLiteral("Split Frequency"), this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  whiteBackground(Frame1);
  place(Frame1, 120, 3480, 7800, 800);
  Combo1 = new QComboBox(Frame1);
  Combo1->setObjectName(QStringLiteral("Combo1"));
  Combo1->setEditable(false);
  place(Combo1, 240, 300, 7335, 345);

  ListView1 = new QTreeWidget(this);
  ListView1->setObjectName(QStringLiteral("ListView1"));
  ListView1->setFont(arialBold(9));
  ListView1->setRootIsDecorated(false);
  ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setToolTip(
      QStringLiteral("Drag and drop files here. Double-click item to remove it. Move bar to right and out of window to "
                     "reveal full names."));
  ListView1->installEventFilter(this);
  ListView1->viewport()->installEventFilter(this);
  ListView1->setAcceptDrops(true);
  ListView1->viewport()->setAcceptDrops(true);
  ListView1->setDragDropMode(QAbstractItemView::DropOnly);
  place(ListView1, 120, 630, 7800, 1815);

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, kProgressMaximum);
  ProgressBar1->setValue(0);
  place(ProgressBar1, 120, 5745, 7800, 375);

  struct ButtonPlace {
    QPushButton*& button;
    const char* name;
    const char* caption;
    int left, top, width, height;
  };
  const ButtonPlace buttons[] = {
      {PushButton1, "PushButton1", "Add PowerPoint File(s)", 120, 2535, 3840, 405},
      {PushButton4, "PushButton4", "Add All File(s) In Folder", 4080, 2535, 3840, 405},
      {PushButton2, "PushButton2", "Start Splitting", 120, 5235, 7800, 405},
      {PushButton3, "PushButton3", "Load Sample/Example Files", 4080, 3030, 3840, 405},
      {PushButton5, "PushButton5", "Clear List", 120, 3030, 3840, 405},
      {PushButton7, "PushButton7", "Help", 120, 120, 7800, 405},
  };
  for (const ButtonPlace& b : buttons) {
    button(b.button, b.name, b.caption);
    place(b.button, b.left, b.top, b.width, b.height);
  }

  // Tab order as designed, less the controls that take no focus (the
  // progress bar and the frames).
  QWidget* order[] = {ListView1,   Combo1,      PushButton1, PushButton4, PushButton2,
                      PushButton3, PushButton5, Text1,       PushButton6, PushButton7};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  // Pointer rules need mouse moves without a pressed button.
  for (QWidget* w :
       std::initializer_list<QWidget*>{this, Frame1, Frame2, ListView1->viewport(), PushButton1, PushButton2,
                                       PushButton3, PushButton4, PushButton5, PushButton6, PushButton7}) {
    w->setMouseTracking(true);
    if (w != this) w->installEventFilter(this);
  }
  installEventFilter(this);

  connect(PushButton1, &QPushButton::clicked, this, &Form1::PushButton1_Click);
  connect(PushButton6, &QPushButton::clicked, this, &Form1::PushButton6_Click);
  connect(PushButton7, &QPushButton::clicked, this, &Form1::PushButton7_Click);
  connect(Text1, &QLineEdit::textChanged, this, &Form1::Text1_Change);
  connect(PushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
  connect(PushButton3, &QPushButton::clicked, this, &Form1::PushButton3_Click);
  connect(PushButton4, &QPushButton::clicked, this, &Form1::PushButton4_Click);
  connect(PushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
}

void Form1::setMousePointer(int style) {
  mousePointer_ = style;
  switch (style) {
    case 11:
      setCursor(Qt::WaitCursor);
      break;
    case 99:
      setCursor(customPointer_ ? *customPointer_ : QCursor(Qt::PointingHandCursor));
      break;
    default:
      unsetCursor();
  }
}

void Form1::Form_Load() {
  RunHost host(*this);
  // Start-up has no trap of its own; a step that fails is still reported,
  // with the step's place in the sequence, and start-up goes on.
  auto step = [&](int number, const auto& body) {
    try {
      body();
    } catch (...) {
      ShowApplicationError(host, "in Orvanta11/7/2013.Form1.Form_Load ", DescribeCurrentException(), number);
    }
  };
  loading_ = true;
  step(1, [&] { ApplySkin(); });
  step(2, [&] { CentreFormOnScreen(this); });
  step(3, [&] {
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
    customPointer_ = QCursor(QPixmap::fromImage(image), hotX, hotY);
  });
  step(4, [&] { OpenHomePageByChance(); });
  step(5, [&] {
    splash_ = std::make_unique<Splash>();
    if (SkinFramework1.skinsNewWindows()) splash_->setStyleSheet(SkinFramework1.sheet());
    splash_->SplashShow(programFolder(), splashPause_ >= 0 ? splashPause_ : (IsDevelopmentRun() ? 0.4 : 4.0));
  });
  step(6, [&] { setWindowTitle(kApplicationTitle); });
  step(7, [&] {
    QIcon icon;
    for (int size : {32, 48, 128, 256})
      icon.addFile(QStringLiteral(":/icons/orvanta-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
  });
  step(8, [&] { filelist::createColumn(ListView1, twipsX(filelist::kColumnWidthTwips)); });
  step(9, [&] {
    for (const std::string& entry : SplitFrequencyEntries()) Combo1->addItem(QString::fromStdString(entry));
    Combo1->setCurrentIndex(2);
  });
  step(10, [&] { Text1->setText(settings::Read(QStringLiteral("Text1"), DesktopFolderWithSeparator())); });
  step(11, [&] { CheckPowerPointInstalled(); });
  loading_ = false;
}

void Form1::ApplySkin() {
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
  SkinFramework1.LoadSkin(skinFile, QString());
  SkinFramework1.SetOptions(SkinFramework1.Options() | 1);
  SkinFramework1.SetSkinDialogs(true);
  SkinFramework1.SetSkinNewWindows(true);
  SkinFramework1.ApplyWindow(this);
}

void Form1::OpenHomePageByChance() {
  int n = 0;
  if (dice_) {
    n = dice_();
  } else {
    QRandomGenerator rng(static_cast<quint32>(QTime::currentTime().msecsSinceStartOfDay() / 1000));
    n = static_cast<int>(rng.bounded(100)) + 1;
  }
  if (n == 7) services_.openUrl(kHomePage);
}

void Form1::CheckPowerPointInstalled() {
  // Our own engine does the presentation work, so creating it can only fail
  // when something is badly wrong with the program itself.
  bool created = false;
  try {
    engine::Application app;
    created = true;
  } catch (...) {
  }
  if (!created) {
    services_.messageBox(
        QStringLiteral(
            "PowerPoint is not installed on this computer. You need to have it installed to use this software."),
        Services::Buttons::Ok, Services::Icon::None, kApplicationTitle);
  }
}

void Form1::PushButton6_Click() {
  RunHost host(*this);
  Trap trap(host, tags::kPushButton6);
  QString folder;
  trap.run(100, [&] { folder = ChooseFolder(QStringLiteral("Please select folder:")); });
  if (trap.test(
          102, [&] { return folder.isEmpty(); }, false))
    return;
  if (trap.test(
          104, [&] { return !folder.endsWith(QLatin1Char('/')); }, true)) {
    trap.run(106, [&] { Text1->setText(folder + QLatin1Char('/')); });
  } else {
    trap.run(108, [&] { Text1->setText(folder); });
  }
}

void Form1::PushButton7_Click() {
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

void Form1::PushButton2_Click() {
  RunHost host(*this);
  ++busyDepth_;
  orvanta::PushButton2_Click(host);
  --busyDepth_;
}

void Form1::Text1_Change() { settings::Save(QStringLiteral("Text1"), Text1->text()); }

QString Form1::programFolder() const {
  return programFolder_.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder_;
}

QString Form1::ChooseFolder(const QString& prompt) {
  QString folder = services_.browseForFolder(prompt);
  // Only the root keeps its closing separator.
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  return folder;
}

void Form1::PushButton1_Click() {
  RunHost host(*this);
  Trap trap(host, tags::kPushButton1);
  QString fileName;
  QString title, filter;
  trap.run(104, [&] { fileName.clear(); });
  trap.run(108, [&] { title = QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"); });
  trap.run(110, [&] { filter = QStringLiteral("PowerPoint Files (*.p*)|*.p*|All Files (*.*)|*.*|"); });
  trap.run(112, [&] { fileName = services_.openFileDialog(title, filter, true); });
  if (trap.test(
          114, [&] { return fileName.isEmpty(); }, false))
    return;
  QStringList parts;
  trap.run(116, [&] { parts = fileName.split(QChar(u'\0')); });
  const qsizetype highest = parts.size() - 1;
  if (highest == 0) {  // [118]
    QString path;
    trap.run(120, [&] { path = parts.at(0); });
    trap.run(122, [&] { filelist::appendRow(ListView1, path); });
    return;
  }
  if (highest > 0) {                            // [124]
    for (qsizetype i = 1; i <= highest; ++i) {  // [126], [128]
      QString path;
      trap.run(136, [&] { path = parts.at(0) + QLatin1Char('/') + parts.at(i); });
      trap.run(138, [&] { path = filelist::MendRootSeparator(path); });
      trap.run(140, [&] { filelist::appendRow(ListView1, path); });
    }
  }
}

void Form1::PushButton3_Click() {
  RunHost host(*this);
  Trap trap(host, tags::kPushButton3);
  const QString folder = programFolder();
  std::vector<QString> names;
  trap.run(100,
           [&] { names = filelist::ListMatchingFiles(folder + QStringLiteral("/Samples"), QStringLiteral("*.*")); });
  for (size_t i = 1; i < names.size(); ++i) {  // [102]
    trap.run(104, [&] { filelist::appendRow(ListView1, folder + QStringLiteral("/Samples/") + names[i]); });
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

void Form1::PushButton4_Click() {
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
  trap.run(104, [&] { folder = ChooseFolder(QStringLiteral("Please select folder:")); });
  if (trap.test(
          106, [&] { return folder.isEmpty(); }, false))
    return;
  trap.run(112, [&] { setMousePointer(11); });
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
      trap.run(132, [&] { filelist::appendRow(ListView1, filelist::MendRootSeparator(row)); });
    }
  }
  trap.run(136, [&] { setMousePointer(0); });
}

bool Form1::ListView1_OLEDragOver(const QMimeData* mime) { return mime && mime->hasUrls(); }

void Form1::ListView1_OLEDragDrop(const QMimeData* mime) {
  if (!mime) return;
  QStringList paths;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  for (const QString& dropped : paths) {
    QString path = dropped;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    const QFileInfo info(path);
    // A hidden folder is not reported by the folder search and so counts
    // as a file.
    const bool folder = info.isDir() && !info.isHidden();
    if (!folder) {
      filelist::appendRow(ListView1, path);
      continue;
    }
    std::vector<QString> folders{path == QStringLiteral("/") ? path : path + QLatin1Char('/')};
    filelist::CollectSubfolders(folders, true, [] { QCoreApplication::processEvents(); });
    for (const QString& entry : folders) {
      const QString dir = entry.left(entry.size() - 1);
      const std::vector<QString> names = filelist::ListMatchingFiles(dir, QStringLiteral("*.*"));
      for (size_t i = 1; i < names.size(); ++i) {
        if (!names[i].startsWith(QLatin1Char('~'))) filelist::appendRow(ListView1, dir + QLatin1Char('/') + names[i]);
      }
    }
  }
}

void Form1::PushButton5_Click() {
  RunHost host(*this);
  Trap trap(host, tags::kPushButton5);
  trap.run(100, [&] { ListView1->clear(); });
}

void Form1::ListView1_DblClick() {
  try {
    filelist::removeSelectedRow(ListView1);
  } catch (...) {
  }
}

void Form1::ListView1_KeyDown(int keyCode, int /*shift*/) {
  if (keyCode != Qt::Key_Delete) return;
  try {
    filelist::removeSelectedRow(ListView1);
  } catch (...) {
  }
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
    // The hand over the buttons, the arrow elsewhere; never replacing the
    // busy pointer of a run or a walk.
    if (mousePointer_ != 11) {
      if (qobject_cast<QPushButton*>(watched)) {
        setMousePointer(99);
      } else if (event->type() == QEvent::MouseMove &&
                 (watched == this || watched == Frame1 || watched == Frame2 || watched == ListView1->viewport())) {
        // A move that a button passed up to its container is not a move
        // over the container's own background.
        auto* container = static_cast<QWidget*>(watched);
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        QWidget* under = container->childAt(at);
        if (!under || watched == ListView1->viewport() || !qobject_cast<QPushButton*>(under)) setMousePointer(0);
      }
    }
  }
  if (watched == ListView1 && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Delete) {
      ListView1_KeyDown(key->key(), static_cast<int>(key->modifiers()));
      return true;
    }
  }
  if (watched == ListView1->viewport() && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
    auto* drag = static_cast<QDragMoveEvent*>(event);
    if (ListView1_OLEDragOver(drag->mimeData())) {
      drag->acceptProposedAction();
    } else {
      drag->ignore();
    }
    return true;
  }
  if (watched == ListView1->viewport() && event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    if (ListView1_OLEDragOver(drop->mimeData())) {
      // Failures of an untrapped handler are still reported, never swallowed.
      try {
        ListView1_OLEDragDrop(drop->mimeData());
      } catch (...) {
        RunHost host(*this);
        ShowApplicationError(host, "in Orvanta11/7/2013.Form1.ListView1_OLEDragDrop ", DescribeCurrentException(), 0);
      }
      drop->acceptProposedAction();
    } else {
      drop->ignore();
    }
    return true;
  }
  if (watched == ListView1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    // A double-click on a row selects that row first.
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (QTreeWidgetItem* item = ListView1->itemAt(mouse->position().toPoint())) ListView1->setCurrentItem(item);
    ListView1_DblClick();
    return false;
  }
  return QWidget::eventFilter(watched, event);
}

void Form1::closeEvent(QCloseEvent* event) {
  event->accept();
  // Closing ends the program at once, also from inside a run that is
  // waiting for a file (its nested event processing would otherwise go on).
  if (busyDepth_ > 0 || loading_) std::exit(0);
  QApplication::quit();
}

}  // namespace orvanta
