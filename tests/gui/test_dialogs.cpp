// What a new user met first: the list's column, the line breaks of the
// extension question, and where the file and folder dialogs open. The real
// Qt dialogs are driven on the offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>

#include "file_list.h"
#include "main_window.h"
#include "qt_services.h"
#include "recording_host.h"
#include "scripted_services.h"
#include "window_controls.h"

namespace fs = std::filesystem;
using namespace orvanta;
using namespace orvanta::testing;

namespace {

// Runs `handle` on the modal dialog of type T once it is open. The dialog is
// looked for from the event loop it runs, so the call that opens it must
// follow.
template <class T>
void whenOpen(std::function<void(T*)> handle, bool* handled) {
  // Only the pending timer owns the poll; the poll itself holds it weakly,
  // or it would own itself and never be freed.
  auto poll = std::make_shared<std::function<void(int)>>();
  std::weak_ptr<std::function<void(int)>> self = poll;
  *poll = [handle, handled, self](int triesLeft) {
    if (T* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      *handled = true;
      handle(dialog);
      return;
    }
    if (auto again = self.lock(); again && triesLeft > 0) {
      QTimer::singleShot(10, [again, triesLeft] { (*again)(triesLeft - 1); });
    }
  };
  QTimer::singleShot(0, [poll] { (*poll)(500); });
}

QString path(const fs::path& p) { return QString::fromStdString(p.string()); }

class ListColumn : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<MainWindow>(services);
    window->setDice([] { return 1; });
    window->setSplashPause(0);
    window->load();
  }
  ScriptedServices services;
  std::unique_ptr<MainWindow> window;
};

TEST_F(ListColumn, isSevenThousandTwipsWideAndDraggablePastTheListsEdge) {
  window->show();
  QTreeWidget* list = fileList(*window);
  // 7000 twips at 1440 twips to the inch: 466.67 pixels at 96 dpi.
  const int expected = qRound(7000.0 * list->logicalDpiX() / 1440.0);
  if (list->logicalDpiX() == 96) {
    EXPECT_EQ(expected, 467);
  }
  EXPECT_EQ(list->columnWidth(0), expected);
  EXPECT_LT(list->columnWidth(0), list->viewport()->width());  // not stretched over the list
  EXPECT_FALSE(list->header()->stretchLastSection());
  EXPECT_EQ(list->header()->sectionResizeMode(0), QHeaderView::Interactive);
  EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_NE(list->textElideMode(), Qt::ElideMiddle);

  // A long path, and the column's edge dragged out of the window: the list
  // now scrolls sideways to reveal it.
  filelist::appendRow(
      list, QStringLiteral("/a/rather/long/folder/name/") + QString(200, QLatin1Char('x')) + QStringLiteral(".pptx"));
  for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
  EXPECT_FALSE(list->horizontalScrollBar()->isVisible());  // the column still fits
  const int dragged = 3 * list->viewport()->width();
  list->header()->resizeSection(0, dragged);
  // The list sets the scroll range in one pass of the event loop and shows
  // the bar in a later one.
  for (int pass = 0; pass < 10 && !list->horizontalScrollBar()->isVisible(); ++pass) QApplication::processEvents();
  EXPECT_TRUE(list->horizontalScrollBar()->isVisible());
  EXPECT_EQ(list->horizontalScrollBar()->maximum(), dragged - list->viewport()->width());
  // Clearing the list keeps the column as the user left it.
  window->clearList();
  EXPECT_EQ(list->columnWidth(0), dragged);
}

TEST(DialogText, turnsEveryKindOfLineBreakIntoOne) {
  EXPECT_EQ(DialogText(QStringLiteral("a\r\rb")), QStringLiteral("a\n\nb"));
  EXPECT_EQ(DialogText(QStringLiteral("a\r\nb")), QStringLiteral("a\nb"));
  EXPECT_EQ(DialogText(QStringLiteral("a\r\n\r\nb\rc\n")), QStringLiteral("a\n\nb\nc\n"));
  EXPECT_EQ(DialogText(QStringLiteral("no break")), QStringLiteral("no break"));
}

TEST(QtDialogs, theInputBoxShowsThePromptsLineBreaks) {
  QtServices services;
  bool handled = false;
  whenOpen<QInputDialog>(
      [](QInputDialog* d) {
        EXPECT_EQ(d->labelText(), QStringLiteral("Enter file extension to load:\n\n(* for all files, txt for all txt "
                                                 "files, doc for all doc files, etc.)"));
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Orvanta"));
        EXPECT_EQ(d->textValue(), QStringLiteral("ppt"));
        d->setTextValue(QStringLiteral("odp"));
        d->accept();
      },
      &handled);
  const auto answer = services.inputBox(
      QStringLiteral(
          "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)"),
      QStringLiteral("Orvanta"), QStringLiteral("ppt"));
  EXPECT_TRUE(handled);
  EXPECT_EQ(answer, std::optional<QString>(QStringLiteral("odp")));

  handled = false;
  whenOpen<QInputDialog>([](QInputDialog* d) { d->reject(); }, &handled);
  EXPECT_EQ(services.inputBox(QStringLiteral("?"), QString(), QString()), std::nullopt);
  EXPECT_TRUE(handled);
}

TEST(QtDialogs, fileAndFolderDialogsOpenWhereAskedAndAreWideEnoughToRead) {
  TempDir dir;
  const fs::path talks = fs::path(dir.path()) / "talks";
  fs::create_directories(talks / "inner");
  std::ofstream((talks / "Deck.pptx").string()) << "x";
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  // 900 x 560, unless the screen is smaller.
  const QSize readable(std::min(900, screen->availableGeometry().width()),
                       std::min(560, screen->availableGeometry().height()));
  QtServices services;

  bool handled = false;
  whenOpen<QFileDialog>(
      [&](QFileDialog* d) {
        EXPECT_EQ(d->directory().absolutePath(), path(talks));
        EXPECT_EQ(d->minimumSize(), readable);
        d->selectFile(path(talks / "Deck.pptx"));
        static_cast<QDialog*>(d)->accept();  // as the Open button does
      },
      &handled);
  EXPECT_EQ(services.openFileDialog(QStringLiteral("Add"), QStringLiteral("All Files (*.*)|*.*|"), true, path(talks)),
            path(talks / "Deck.pptx"));
  EXPECT_TRUE(handled);

  // A start folder that does not exist (yet) opens its nearest existing parent.
  handled = false;
  whenOpen<QFileDialog>(
      [&](QFileDialog* d) {
        EXPECT_EQ(d->directory().absolutePath(), path(talks));
        EXPECT_EQ(d->minimumSize(), readable);
        EXPECT_EQ(d->fileMode(), QFileDialog::Directory);
        d->selectFile(path(talks / "inner"));
        static_cast<QDialog*>(d)->accept();
      },
      &handled);
  EXPECT_EQ(services.browseForFolder(QStringLiteral("Please select folder:"), path(talks / "not" / "yet")),
            path(talks / "inner"));
  EXPECT_TRUE(handled);
}

class DialogStart : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<MainWindow>(services);
    window->setDice([] { return 1; });
    window->setSplashPause(0);
    window->load();
    outputFolderEdit(*window)->setText(QStringLiteral("/srv/results/"));
  }
  QStringList startFolders() const {
    QStringList out;
    for (const auto& s : services.shown) {
      if (s.kind == QStringLiteral("open") || s.kind == QStringLiteral("folder")) out << s.startFolder;
    }
    return out;
  }
  ScriptedServices services;
  std::unique_ptr<MainWindow> window;
};

TEST_F(DialogStart, isTheOutputFolderFirstAndThenTheFolderLastChosen) {
  services.files = {
      QString(), QStringLiteral("/talks/Deck.pptx"),
      QStringLiteral("/shows") + QChar(u'\0') + QStringLiteral("a.pptx") + QChar(u'\0') + QStringLiteral("b.pptx")};
  services.folders = {QString(), QStringLiteral("/archive/"), QStringLiteral("/")};
  window->addFiles();            // cancelled: nothing chosen
  window->chooseOutputFolder();  // cancelled too
  window->addFiles();            // one file in /talks
  window->addFiles();            // two files in /shows
  window->chooseOutputFolder();  // /archive
  window->addFiles();            // nothing left to pick
  window->chooseOutputFolder();  // the root
  window->addFiles();
  EXPECT_EQ(startFolders(),
            (QStringList{QStringLiteral("/srv/results/"), QStringLiteral("/srv/results/"),
                         QStringLiteral("/srv/results/"), QStringLiteral("/talks"), QStringLiteral("/shows"),
                         QStringLiteral("/archive"), QStringLiteral("/archive"), QStringLiteral("/")}));
}

TEST_F(DialogStart, followsTheOutputFolderUntilADialogChoseOne) {
  services.folders = {QString()};
  outputFolderEdit(*window)->setText(QStringLiteral("/elsewhere/"));
  window->chooseOutputFolder();
  services.inputs = {QStringLiteral("ppt")};
  services.folders = {QStringLiteral("/decks")};
  window->addAllFilesInFolder();
  outputFolderEdit(*window)->setText(QStringLiteral("/changed/"));
  window->addFiles();
  EXPECT_EQ(startFolders(),
            (QStringList{QStringLiteral("/elsewhere/"), QStringLiteral("/elsewhere/"), QStringLiteral("/decks")}));
}

}  // namespace
