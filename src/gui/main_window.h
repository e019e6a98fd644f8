#pragma once
// The main window: its controls, laid out in twips as designed, and the
// handlers of the buttons, the list and the split run.

#include <QCursor>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "services.h"
#include "skin.h"

class QComboBox;
class QMimeData;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace orvanta {

class Form1 : public QWidget {
  Q_OBJECT

 public:
  explicit Form1(Services& services, QWidget* parent = nullptr);
  ~Form1() override;

  // Twips to logical pixels at the window's logical DPI.
  int twipsX(int twips) const;
  int twipsY(int twips) const;

  // Mouse pointer styles: 0 default, 11 busy, 99 the custom (hand) pointer.
  int mousePointer() const { return mousePointer_; }
  void setMousePointer(int style);

  // Whether a presentation editor is running; replaced in tests.
  void setEditorCheck(std::function<bool()> check) { editorCheck_ = std::move(check); }

  // The folder the program's own files lie in ("Samples" and the rest);
  // the executable's folder unless a test says otherwise.
  QString programFolder() const;
  void setProgramFolder(const QString& folder) { programFolder_ = folder; }

  // The folder browser: a folder path (a root keeps its separator), or ""
  // when cancelled.
  QString ChooseFolder(const QString& prompt);

  // Start-up: skin, centring, pointer, home page by chance, splash,
  // caption, icon, list column, frequencies, output folder, editor check.
  void Form_Load();
  void ApplySkin();
  void OpenHomePageByChance();
  void CheckPowerPointInstalled();
  // The dice of OpenHomePageByChance, 1 to 100; replaced in tests.
  void setDice(std::function<int()> dice) { dice_ = std::move(dice); }
  // Seconds the splash stays; 4, or 0.4 in a development run, unless a test
  // sets it.
  void setSplashPause(double seconds) { splashPause_ = seconds; }
  class Splash* splash() const {
    return splash_.get();
  }
  SkinFramework SkinFramework1;
  static inline const QString kHomePage = QStringLiteral("https://orvanta.example/");
  static inline const QString kContactPage = QStringLiteral("https://orvanta.example/contact");

  void PushButton6_Click();
  void PushButton7_Click();
  void Text1_Change();
  void PushButton1_Click();
  void PushButton2_Click();
  void PushButton3_Click();
  void PushButton4_Click();
  void PushButton5_Click();
  void ListView1_DblClick();
  void ListView1_KeyDown(int keyCode, int shift);
  // Drag and drop of files and folders from a file manager.
  bool ListView1_OLEDragOver(const QMimeData* mime);
  void ListView1_OLEDragDrop(const QMimeData* mime);

  QPushButton* PushButton1 = nullptr;
  QPushButton* PushButton2 = nullptr;
  QPushButton* PushButton3 = nullptr;
  QPushButton* PushButton4 = nullptr;
  QPushButton* PushButton5 = nullptr;
  QPushButton* PushButton6 = nullptr;
  QPushButton* PushButton7 = nullptr;
  QGroupBox* Frame1 = nullptr;
  QGroupBox* Frame2 = nullptr;
  QComboBox* Combo1 = nullptr;
  QLineEdit* Text1 = nullptr;
  QTreeWidget* ListView1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  class RunHost;
  friend class RunHost;
  void buildControls();
  void place(QWidget* w, int left, int top, int width, int height);

  Services& services_;
  std::function<bool()> editorCheck_;
  int mousePointer_ = 0;
  int busyDepth_ = 0;
  std::optional<QCursor> customPointer_;
  QString programFolder_;
  std::function<int()> dice_;
  double splashPause_ = -1;
  std::unique_ptr<class Splash> splash_;
  bool loading_ = false;
};

}  // namespace orvanta
