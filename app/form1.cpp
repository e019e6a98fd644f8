/*
 * Builds a fixed-size window whose controls are placed in twips, converted to pixels through the
 * screen's logical DPI. RunHost adapts the window to the SplitRunHost interface. Through it the
 * split run reads the file list, the split frequency and the output folder, and shows progress,
 * cursors and dialogs through Services. Form_Load must run after construction to set the title,
 * the list column and the combo entries. busyDepth_ marks a run in progress so that closing the
 * window ends the process at once. The event filter sends Delete and double-clicks on the list to
 * row removal.
 */
#include "app/form1.h"

#include "app/error_report.h"
#include "filelist/file_list.h"
#include "split/split_run.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>

#include <cstdlib>

namespace orvanta {

namespace {

// setPointSizeF keeps fractional sizes such as 11.25 points, which setPointSize would lose.
QFont arialBold(double points) {
  QFont f(QStringLiteral("Arial"));
  f.setPointSizeF(points);
  f.setBold(true);
  return f;
}

// Without setAutoFillBackground a child widget does not paint its palette's Window colour, and the
// parent shows through instead.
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
  // Holds only a reference to the window, so it must not outlive Form1; the click handlers create
  // it on the stack for one call.
  explicit RunHost(Form1& f) : f_(f) {}

  void showErrorMessage(const std::string& title, const std::string& text) override {
    f_.services_.messageBox(QString::fromStdString(text), Services::Buttons::Ok, Services::Icon::Warning,
                            QString::fromStdString(title));
  }
  // Style 11 becomes Qt::WaitCursor in setMousePointer, and style 0 falls to its default case,
  // which unsets the cursor.
  void setBusyPointer() override { f_.setMousePointer(11); }
  void setDefaultPointer() override { f_.setMousePointer(0); }
  void bringToFront() override {
    f_.raise();
    f_.activateWindow();
  }
  // Each call handles pending events for up to 50 ms and then sleeps 50 ms, and it returns true
  // every time.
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
  // Any answer other than Yes or No maps to Ok; an Ok-only box gives Services::Answer::Ok and so
  // Answer::Ok.
  Answer messageBox(const std::string& text, bool yesNo) override {
    auto a = f_.services_.messageBox(QString::fromStdString(text), yesNo ? Services::Buttons::YesNo : Services::Buttons::Ok,
                                     Services::Icon::None, kApplicationTitle);
    return a == Services::Answer::Yes ? Answer::Yes : a == Services::Answer::No ? Answer::No : Answer::Ok;
  }
  // An empty optional from Services, the cancelled case, passes through as nullopt.
  std::optional<std::string> inputBox(const std::string& prompt, const std::string& defaultText) override {
    auto a = f_.services_.inputBox(QString::fromStdString(prompt), kApplicationTitle, QString::fromStdString(defaultText));
    if (!a) return std::nullopt;
    return a->toStdString();
  }
  bool presentationEditorRunning() override {
    // A set editorCheck_ replaces IsPowerPointRunning for this check.
    return f_.editorCheck_ ? f_.editorCheck_() : IsPowerPointRunning();
  }

 private:
  Form1& f_;
};

// CustomizeWindowHint limits the frame to the listed hints, so the window gets no maximize button.
// The fixed size of 8040 x 6240 twips is 536 x 416 pixels at 96 DPI.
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

// There are 1440 twips to an inch, so at 96 DPI 1440 twips give 96 pixels, rounded to the nearest
// pixel.
int Form1::twipsX(int twips) const { return qRound(twips * logicalDpiX() / 1440.0); }
int Form1::twipsY(int twips) const { return qRound(twips * logicalDpiY() / 1440.0); }

void Form1::place(QWidget* w, int left, int top, int width, int height) {
  // Each value is converted on its own axis, and the position is relative to the widget's parent.
  w->setGeometry(twipsX(left), twipsY(top), twipsX(width), twipsY(height));
}

void Form1::buildControls() {
  // Filtered button events reach eventFilter, which only acts on ListView1 and its viewport, so
  // they pass on to QWidget::eventFilter.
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
  // This allows 32767 x 1024 = 33,553,408 characters.
  Text1->setMaxLength(32767 * 1024);
  place(Text1, 240, 300, 6615, 330);
  // Built outside the button helper, so its palette keeps the default Button colour rather than
  // white.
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
  ListView1->setToolTip(QStringLiteral(
      "Drag and drop files here. Double-click item to remove it. Move bar to right and out of window to reveal full names."));
  ListView1->installEventFilter(this);
  // Mouse events such as double-clicks reach the viewport and not the tree widget itself, so both
  // are filtered.
  ListView1->viewport()->installEventFilter(this);
  place(ListView1, 120, 630, 7800, 1815);

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, kProgressMaximum);
  ProgressBar1->setValue(0);
  place(ProgressBar1, 120, 5745, 7800, 375);

  button(PushButton1, "PushButton1", "Add PowerPoint File(s)");
  place(PushButton1, 120, 2535, 3840, 405);
  button(PushButton4, "PushButton4", "Add All File(s) In Folder");
  place(PushButton4, 4080, 2535, 3840, 405);
  button(PushButton2, "PushButton2", "Start Splitting");
  place(PushButton2, 120, 5235, 7800, 405);
  button(PushButton3, "PushButton3", "Load Sample/Example Files");
  place(PushButton3, 4080, 3030, 3840, 405);
  button(PushButton5, "PushButton5", "Clear List");
  place(PushButton5, 120, 3030, 3840, 405);
  button(PushButton7, "PushButton7", "Help");
  place(PushButton7, 120, 120, 7800, 405);

  // Tab order as designed, less the controls that take no focus (the
  // progress bar and the frames).
  QWidget* order[] = {ListView1, Combo1, PushButton1, PushButton4, PushButton2,
                      PushButton3, PushButton5, Text1, PushButton6, PushButton7};
  // The widgets are chained pair by pair: ten widgets give nine setTabOrder calls.
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  connect(PushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
  connect(PushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
}

// The style code is stored even when unmapped. Style 99 uses customPointer_ when it is set, or
// else a pointing hand, and every other value unsets the cursor.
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
  setWindowTitle(kApplicationTitle);
  // The column width is in twips, so it follows the DPI like the other controls.
  filelist::createColumn(ListView1, twipsX(filelist::kColumnWidthTwips));
  for (const std::string& entry : SplitFrequencyEntries()) Combo1->addItem(QString::fromStdString(entry));
  // Selects the third frequency entry as the starting choice.
  Combo1->setCurrentIndex(2);
}

void Form1::PushButton2_Click() {
  RunHost host(*this);
  // busyDepth_ is raised for the length of the run so that closeEvent can tell a run is in
  // progress.
  ++busyDepth_;
  orvanta::PushButton2_Click(host);
  --busyDepth_;
}

void Form1::PushButton5_Click() {
  RunHost host(*this);
  Trap trap(host, tags::kPushButton5);
  // The list is cleared inside a Trap tagged with this button's tag.
  trap.run(100, [&] { ListView1->clear(); });
}

void Form1::ListView1_DblClick() {
  // Any exception from the removal is swallowed and no message is shown.
  try {
    filelist::removeSelectedRow(ListView1);
  } catch (...) {
  }
}

void Form1::ListView1_KeyDown(int keyCode, int /*shift*/) {
  // Only the Delete key acts here; the modifier argument is ignored.
  if (keyCode != Qt::Key_Delete) return;
  try {
    filelist::removeSelectedRow(ListView1);
  } catch (...) {
  }
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListView1 && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Delete) {
      ListView1_KeyDown(key->key(), static_cast<int>(key->modifiers()));
      // The Delete key press is consumed, so the tree widget does not also handle it.
      return true;
    }
  }
  if (watched == ListView1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    // A double-click on a row selects that row first.
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (QTreeWidgetItem* item = ListView1->itemAt(mouse->position().toPoint())) ListView1->setCurrentItem(item);
    ListView1_DblClick();
    // Returning false lets the viewport still process the double-click normally after the removal.
    return false;
  }
  return QWidget::eventFilter(watched, event);
}

void Form1::closeEvent(QCloseEvent* event) {
  event->accept();
  // Closing ends the program at once, also from inside a run that is
  // waiting for a file (its nested event processing would otherwise go on).
  if (busyDepth_ > 0) std::exit(0);
  // Ends the app.exec() loop in main when no run is active.
  QApplication::quit();
}

}  // namespace orvanta
