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

class Splash;

// The window's mouse pointer.
enum class Pointer {
  Default,  // whatever the widget under the pointer shows
  Busy,     // a run or a folder walk is working
  Hand,     // over a button: the program's cursor file, or Qt's hand
};

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(Services& services, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Twips to logical pixels at the window's logical DPI.
  int twipsX(int twips) const;
  int twipsY(int twips) const;

  Pointer pointer() const { return pointer_; }
  void setPointer(Pointer pointer);

  // Whether a presentation editor is running; replaced in tests.
  void setEditorCheck(std::function<bool()> check) { editorCheck_ = std::move(check); }

  // The folder the program's own files lie in ("Samples" and the rest);
  // the executable's folder unless a test says otherwise.
  QString programFolder() const;
  void setProgramFolder(const QString& folder) { programFolder_ = folder; }

  // Where the open-file dialog and the folder browser start: the folder
  // last chosen in either, and the output folder until one was chosen.
  QString dialogStartFolder() const;

  // The folder browser: a folder path (a root keeps its separator), or ""
  // when cancelled.
  QString chooseFolder(const QString& prompt);

  // Start-up: skin, centring, pointer, home page by chance, splash,
  // caption, icon, list column, frequencies, output folder, editor check.
  void load();
  void applySkin();
  void openHomePageByChance();
  void checkEngineAvailable();
  // The dice of openHomePageByChance, 1 to 100; replaced in tests.
  void setDice(std::function<int()> dice) { dice_ = std::move(dice); }
  // Seconds the splash stays; 4, or 0.4 in a development run, unless a test
  // sets it.
  void setSplashPause(double seconds) { splashPause_ = seconds; }
  Splash* splash() const { return splash_.get(); }
  const SkinFramework& skin() const { return skin_; }
  static inline const QString kHomePage = QStringLiteral("https://orvanta.example/");
  static inline const QString kContactPage = QStringLiteral("https://orvanta.example/contact");

  // The handlers, one per button in the order of the buttons' table.
  void addFiles();
  void addAllFilesInFolder();
  void startSplitting();
  void loadSamples();
  void clearList();
  void showHelp();
  void chooseOutputFolder();
  void rememberOutputFolder();
  // Removing a row: a double-click on it, or Delete with the row selected.
  void removeSelectedFile();
  void listKeyPressed(int keyCode);
  // Drag and drop of files and folders from a file manager.
  bool acceptsDrop(const QMimeData* mime) const;
  void addDroppedPaths(const QMimeData* mime);

  QPushButton* addFilesButton = nullptr;
  QPushButton* startButton = nullptr;
  QPushButton* samplesButton = nullptr;
  QPushButton* addFolderButton = nullptr;
  QPushButton* clearButton = nullptr;
  QPushButton* browseButton = nullptr;
  QPushButton* helpButton = nullptr;
  QGroupBox* frequencyFrame = nullptr;
  QGroupBox* outputFrame = nullptr;
  QComboBox* frequencyCombo = nullptr;
  QLineEdit* outputFolderEdit = nullptr;
  QTreeWidget* fileList = nullptr;
  QProgressBar* progressBar = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  class RunHost;
  friend class RunHost;
  void buildControls();
  void place(QWidget* w, int left, int top, int width, int height);
  void loadHandPointer();

  Services& services_;
  std::function<bool()> editorCheck_;
  Pointer pointer_ = Pointer::Default;
  int busyDepth_ = 0;
  std::optional<QCursor> handPointer_;
  QString programFolder_;
  QString lastDialogFolder_;
  std::function<int()> dice_;
  double splashPause_ = -1;
  std::unique_ptr<Splash> splash_;
  SkinFramework skin_;
  bool loading_ = false;
};

}  // namespace orvanta
