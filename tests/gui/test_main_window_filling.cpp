// Filling the list: the open-file dialog, whole folder trees, the samples
// and drops from a file manager.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTreeWidget>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "file_list.h"
#include "main_window.h"
#include "recording_host.h"
#include "scripted_services.h"
#include "window_controls.h"

namespace fs = std::filesystem;
using namespace orvanta;
using namespace orvanta::testing;

namespace {

// Tests of the ways the list is filled: the multi-select file dialog, a whole folder tree filtered
// by an extension typed in, the Samples folder under the program folder, and URLs dropped onto the
// list. The Filling fixture makes a fresh window over ScriptedServices with the dice fixed at 1
// and a TempDir tree rooted at root. touch creates the files each test needs. Each test scripts
// services.files, inputs, folders or answers, calls the window's add methods or sends drag events,
// then compares the rows in order against absolute paths built by p.
void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

// Each test gets a fresh window and an empty tree to build files in.
class Filling : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<MainWindow>(services);
    window->setDice([] { return 1; });  // never the home page from a test
    window->load();
    // root keeps the tree's path as an fs::path so the tests can join relative names with /.
    root = fs::path(tree.path());
  }
  QStringList rows() const {
    QStringList out;
    // filelist rows are numbered from 1, so the loop runs from 1 to rowCount inclusive.
    for (int i = 1; i <= filelist::rowCount(fileList(*window)); ++i) out << filelist::rowText(fileList(*window), i);
    return out;
  }
  // Builds the absolute path string a row is expected to hold for a file under root.
  QString p(const std::string& rel) const { return QString::fromStdString((root / rel).string()); }
  // Sends a drag-over and a drop of `data` to the list, as a file manager would.
  bool drop(QMimeData* data) {
    QWidget* target = fileList(*window)->viewport();
    const QPoint at = target->rect().center();
    // The drag-enter is sent first because a list decides on enter whether to take the drag; its
    // acceptance is what drop returns.
    QDragEnterEvent over(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &over);
    // The drop is sent even when the enter event was refused, so a refusal must itself leave the
    // list unchanged.
    QDropEvent d(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &d);
    return over.isAccepted();
  }
  // The caller owns the returned QMimeData; the tests either wrap it in a unique_ptr or delete it.
  static QMimeData* urls(const QStringList& paths) {
    auto* m = new QMimeData;
    QList<QUrl> list;
    for (const auto& path : paths) list << QUrl::fromLocalFile(path);
    m->setUrls(list);
    return m;
  }

  ScriptedServices services;
  std::unique_ptr<MainWindow> window;
  TempDir tree;
  fs::path root;
};

TEST_F(Filling, theDialogAddsOneFileOrTheFolderJoinedToEachName) {
  // The four scripted results are an empty string for Cancel, one plain path, and two results in
  // which a folder is followed by NUL-separated names. Each name is joined to its folder, and the
  // folder "/" gives "/x.pptx" with no doubled separator.
  services.files = {
      QString(), QStringLiteral("/talks/Deck.pptx"),
      QStringLiteral("/talks") + QChar(u'\0') + QStringLiteral("a.pptx") + QChar(u'\0') + QStringLiteral("b.ppsx") +
          QChar(u'\0') + QStringLiteral("Deck.pptx"),
      QStringLiteral("/") + QChar(u'\0') + QStringLiteral("x.pptx") + QChar(u'\0') + QStringLiteral("y.pptx")};
  window->addFiles();  // cancelled
  EXPECT_TRUE(rows().isEmpty());
  window->addFiles();
  window->addFiles();
  window->addFiles();
  // Deck.pptx appears twice: the dialog adds names already in the list without checking.
  EXPECT_EQ(rows(), (QStringList{QStringLiteral("/talks/Deck.pptx"), QStringLiteral("/talks/a.pptx"),
                                 QStringLiteral("/talks/b.ppsx"), QStringLiteral("/talks/Deck.pptx"),
                                 QStringLiteral("/x.pptx"), QStringLiteral("/y.pptx")}));
  // All four dialogs are recorded, including the one that was cancelled.
  ASSERT_EQ(services.shown.size(), 4u);
  EXPECT_EQ(services.shown[0].text, QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
  // The filter is a sequence of description|pattern pairs, each ending with a bar.
  EXPECT_EQ(services.shown[0].defaultText, QStringLiteral("PowerPoint Files (*.p*)|*.p*|All Files (*.*)|*.*|"
                                                          "OpenDocument Presentations (*.odp *.otp)|*.odp *.otp|"));
  EXPECT_TRUE(services.lastMultiple);
}

// Matching "ppt" takes pptx and pptm but not ppsx or txt. A file starting with "~" is skipped, a
// file starting with a dot is kept, and a folder starting with a dot is not entered.
TEST_F(Filling, aWholeTreeIsAddedLevelByLevelByExtension) {
  touch(root / "top.pptx");
  touch(root / "notes.txt");
  touch(root / "~$lock.pptx");
  touch(root / ".hidden.pptx");
  touch(root / "show.ppsx");
  touch(root / "sub" / "inner.pptm");
  touch(root / "sub" / "deeper" / "deep.pptx");
  touch(root / ".secret" / "not-entered.pptx");
  services.inputs = {QStringLiteral("ppt")};
  services.folders = {QString::fromStdString(tree.path())};
  window->addAllFilesInFolder();
  QStringList got = rows();
  ASSERT_EQ(got.size(), 4);
  // The order of the two top-level files is not fixed, so they are sorted before comparing; the
  // subfolders' files must follow them, one level after another.
  QStringList firstLevel = got.mid(0, 2);
  firstLevel.sort();
  EXPECT_EQ(firstLevel, (QStringList{p(".hidden.pptx"), p("top.pptx")}));
  EXPECT_EQ(got[2], p("sub/inner.pptm"));
  EXPECT_EQ(got[3], p("sub/deeper/deep.pptx"));
  EXPECT_EQ(
      services.shown[0].text,
      QStringLiteral(
          "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)"));
  EXPECT_EQ(services.shown[0].defaultText, QStringLiteral("ppt"));
  EXPECT_EQ(services.shown[1].text, QStringLiteral("Please select folder:"));
  // The pointer is back to the default once the walk ends.
  EXPECT_EQ(window->pointer(), Pointer::Default);

  fileList(*window)->clear();
  services.inputs = {QStringLiteral("*")};
  services.folders = {QString::fromStdString(tree.path())};
  window->addAllFilesInFolder();
  EXPECT_EQ(rows().size(), 6);  // every file but the "~" one and the hidden folder's
  fileList(*window)->clear();
  services.inputs = {QStringLiteral("txt")};
  services.folders = {QString::fromStdString(tree.path())};
  window->addAllFilesInFolder();
  // "txt" matches only notes.txt.
  EXPECT_EQ(rows(), QStringList{p("notes.txt")});
}

TEST_F(Filling, eachFoldersFilesAndSubfoldersComeInNameOrder) {
  for (const char* name :
       {"b.pptx", "C.pptx", "a.pptx", "zeta/z2.pptx", "zeta/Z1.pptx", "Alpha/x.pptx", "mid/y.pptx"}) {
    touch(root / name);
  }
  services.inputs = {QStringLiteral("ppt")};
  services.folders = {QString::fromStdString(tree.path())};
  window->addAllFilesInFolder();
  EXPECT_EQ(rows(), (QStringList{p("a.pptx"), p("b.pptx"), p("C.pptx"), p("Alpha/x.pptx"), p("mid/y.pptx"),
                                 p("zeta/Z1.pptx"), p("zeta/z2.pptx")}));
  // A dropped folder is walked the same way.
  fileList(*window)->clear();
  const std::unique_ptr<QMimeData> dropped(urls({QString::fromStdString(tree.path())}));
  EXPECT_TRUE(drop(dropped.get()));
  EXPECT_EQ(rows(), (QStringList{p("a.pptx"), p("b.pptx"), p("C.pptx"), p("Alpha/x.pptx"), p("mid/y.pptx"),
                                 p("zeta/Z1.pptx"), p("zeta/z2.pptx")}));
}

TEST_F(Filling, clearListScrollsBackToTheStartOfTheRows) {
  window->show();
  // A 400-character name is long enough that the column is wider than the list, which gives the
  // scroll bar a range.
  const QString longPath = QStringLiteral("/") + QString(400, QLatin1Char('x')) + QStringLiteral(".pptx");
  filelist::appendRow(fileList(*window), longPath);
  fileList(*window)->resizeColumnToContents(0);
  QScrollBar* bar = fileList(*window)->horizontalScrollBar();
  // Events are processed so the scroll bar's range is updated before it is read.
  QApplication::processEvents();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  // The list is cleared and a row added again; the bar must be back at 0 rather than left at its
  // old maximum.
  window->clearList();
  filelist::appendRow(fileList(*window), longPath);
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), 0);
}

TEST_F(Filling, cancellingTheQuestionOrTheFolderAddsNothing) {
  touch(root / "a.pptx");
  // Cancel (nullopt) and an empty answer to the extension question both stop before the folder is
  // asked for.
  services.inputs = {std::nullopt, QString()};
  window->addAllFilesInFolder();
  window->addAllFilesInFolder();
  services.inputs = {QStringLiteral("ppt")};
  // services.folders is empty here, so the folder dialog comes back with nothing.
  window->addAllFilesInFolder();  // no folder chosen
  EXPECT_TRUE(rows().isEmpty());
  EXPECT_EQ(window->pointer(), Pointer::Default);
}

TEST_F(Filling, theSamplesAreAddedAndTheFolderOpenedOnYes) {
  touch(root / "Samples" / "One.pptx");
  // A name starting with "~" is added from Samples, unlike in a folder walk.
  touch(root / "Samples" / "~Two.pptx");
  window->setProgramFolder(QString::fromStdString(tree.path()));
  // The first load answers No to opening the folder and the second Yes. Each load adds both files
  // again, which is why there are 4 rows, and the third record is the folder's URL with a trailing
  // slash.
  services.answers = {Services::Answer::No, Services::Answer::Yes};
  window->loadSamples();
  QStringList first = rows();
  first.sort();
  EXPECT_EQ(first, (QStringList{p("Samples/One.pptx"), p("Samples/~Two.pptx")}));
  window->loadSamples();
  EXPECT_EQ(rows().size(), 4);
  ASSERT_EQ(services.shown.size(), 3u);
  EXPECT_EQ(services.shown[0].buttons, Services::Buttons::YesNo);
  EXPECT_EQ(services.shown[2].kind, QStringLiteral("url"));
  EXPECT_EQ(services.shown[2].text, QUrl::fromLocalFile(p("Samples") + QLatin1Char('/')).toString());
  // An empty Samples folder still asks.
  window->setProgramFolder(QString::fromStdString((root / "nowhere").string()));
  services.answers = {Services::Answer::No};
  fileList(*window)->clear();
  window->loadSamples();
  EXPECT_TRUE(rows().isEmpty());
  EXPECT_EQ(services.shown.size(), 4u);
}

TEST_F(Filling, dropsAddFilesAsTheyComeAndFoldersWhole) {
  touch(root / "loose.txt");
  touch(root / "~tilde.pptx");
  touch(root / "d1" / "one.pptx");
  touch(root / "d1" / "~skip.pptx");
  touch(root / "d1" / "sub" / "two.odp");
  touch(root / "d2" / "three.pptx");
  fs::create_directories(root / "empty");
  // Dropped files are added whatever their extension or leading "~". Dropped folders are walked
  // with "~" files skipped, and the rows follow the order of the drop.
  std::unique_ptr<QMimeData> data(urls({p("d1"), p("loose.txt"), p("~tilde.pptx"), p("d2"), p("empty")}));
  EXPECT_TRUE(drop(data.get()));
  EXPECT_EQ(rows(),
            (QStringList{p("d1/one.pptx"), p("d1/sub/two.odp"), p("loose.txt"), p("~tilde.pptx"), p("d2/three.pptx")}));
  // A drop raises no question or box.
  EXPECT_TRUE(services.shown.empty());
}

TEST_F(Filling, plainTextIsRefused) {
  auto* text = new QMimeData;
  text->setText(QStringLiteral("/etc/passwd"));
  // The enter event carries no URLs, so it is refused and nothing is added.
  EXPECT_FALSE(drop(text));
  EXPECT_TRUE(rows().isEmpty());
  // drop does not take ownership, so the test frees the data itself.
  delete text;
}

}  // namespace
