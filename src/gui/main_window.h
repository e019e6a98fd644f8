#pragma once
// The main window: its controls, laid out in twips as designed, and the
// handlers of the buttons, the list and the split run.

#include <QCursor>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "services.h"
#include "skin.h"

class QComboBox;
class QMimeData;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QShortcut;
class QTreeWidget;

namespace orvanta {

class Splash;
class WindowRun;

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

  // The split run works on a thread of its own; its messages and questions
  // are still asked here, on the window's thread, while it waits for the
  // answer. startSplitting() returns as soon as the run has begun.
  bool running() const { return run_ != nullptr; }
  // Stop, Esc and closing during a run: asks "Stop splitting?" and, on Yes,
  // stops the run after the piece being written. While the run waits for a
  // missing file, No skips that file instead.
  void requestStop(bool closing = false);
  // A terminating signal: the run stops without a question or another box,
  // and the program then ends by that signal (see setSignalEnd).
  void stopForSignal(int signalNumber);
  // What ends the program after a signal's stop; by default the signal's
  // own action, as if it had not been caught. Replaced in tests.
  void setSignalEnd(std::function<void(int)> end) { signalEnd_ = std::move(end); }
  // Called on the run's thread after each slide the cutter takes; tests hold
  // the run there to see what the window does meanwhile.
  void setRunCheckpoint(std::function<void()> checkpoint) { runCheckpoint_ = std::move(checkpoint); }
  const std::function<void()>& runCheckpoint() const { return runCheckpoint_; }
  // Whether a folder walk is under way (its listing runs off this thread).
  bool walking() const { return walkDepth_ > 0; }

 signals:
  void runFinished();

 public:
  // Files handed over on the command line or by the desktop join the list.
  void listFile(const QString& path);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The run posts what the bar and the start button show.
  friend class WindowRun;
  // The controls, by their designed names in the object tree (Form1's
  // PushButton1 and so on), which is how skins and tests reach them.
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

  void buildControls();
  void buildFrames();
  void buildList();
  void buildButtons();
  // Names and descriptions for assistive technology, the frames' captions
  // as the names of the controls they hold, and the keyboard shortcuts.
  void describeControls();
  void runEnded();
  void endBySignal();
  // Controls that would change a run or nest in a walk, off while either
  // lasts; "Start Splitting" reads "Stop Splitting" during a run.
  void updateControls();
  // Runs `work` on another thread while this one goes on painting and
  // answering; rethrows what `work` threw.
  void offWindowThread(const std::function<void()>& work);
  bool listLocked() const { return running() || walking(); }
  // One folder's matching files, listed off this thread, or why not.
  struct Listing {
    std::vector<QString> names;
    std::exception_ptr error;
    std::vector<QString> take();
  };
  std::vector<Listing> listFolders(const std::vector<QString>& folders, const QString& pattern);
  void place(QWidget* w, int left, int top, int width, int height);
  void loadHandPointer();

  Services& services_;
  std::function<bool()> editorCheck_;
  Pointer pointer_ = Pointer::Default;
  std::unique_ptr<WindowRun> run_;
  int walkDepth_ = 0;
  bool closeAfterRun_ = false;
  int endSignal_ = 0;
  std::function<void(int)> signalEnd_;
  std::function<void()> runCheckpoint_;
  QShortcut* stopShortcut_ = nullptr;
  QShortcut* addFilesShortcut_ = nullptr;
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
