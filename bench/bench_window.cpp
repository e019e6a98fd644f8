// orvanta-bench-window: how long the window's own 10 ms timer pauses while a
// run cuts a long deck on its thread, beside the same timer's longest pause
// over the same time with the window idle, measured in the same run. The
// window tests prove that the run leaves the window's thread free by holding
// the run at a latch; how free it is in practice is a figure, and a figure
// depends on the machine, so it is printed here rather than asserted.
//
//   orvanta-bench-window [--slides N] [--repeats N]

#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "main_window.h"
#include "scripted_services.h"
#include "window_controls.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

bool generateDeck(int slides, const std::string& path) {
  std::vector<std::string> args = {ORVANTA_DECKGEN_PATH, "--slides", std::to_string(slides), "--out", path};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The window's timer while `busy` is true; the longest gap between two ticks.
struct Ticks {
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longest = 0;
  QTimer timer;
  Ticks() {
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      const qint64 now = clock.elapsed();
      longest = std::max(longest, now - last);
      last = now;
    });
  }
  void start() {
    clock.start();
    last = 0;
    longest = 0;
    timer.start();
  }
  qint64 stop() {
    timer.stop();
    longest = std::max(longest, clock.elapsed() - last);
    return clock.elapsed();
  }
};

struct Figures {
  qint64 runMs = 0;
  qint64 runLongest = 0;
  qint64 idleLongest = 0;
};

Figures measureOnce(const std::string& deck, const std::string& pieces) {
  orvanta::testing::ScriptedServices services;
  orvanta::MainWindow window(services);
  window.setDice([] { return 1; });
  window.setEditorCheck([] { return false; });
  window.setSplashPause(0);
  window.load();
  window.show();
  fs::remove_all(pieces);
  fs::create_directories(pieces);
  orvanta::testing::outputFolderEdit(window)->setText(QString::fromStdString(pieces));
  orvanta::testing::frequencyCombo(window)->setCurrentIndex(0);  // every slide a piece
  window.listFile(QString::fromStdString(deck));

  Figures f;
  Ticks ticks;
  ticks.start();
  window.startSplitting();
  while (window.running()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  f.runMs = ticks.stop();
  f.runLongest = ticks.longest;

  // The same timer for as long again, the window idle: the machine's own
  // share of the pauses.
  ticks.start();
  QElapsedTimer idle;
  idle.start();
  while (idle.elapsed() < f.runMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  ticks.stop();
  f.idleLongest = ticks.longest;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  QCommandLineOption slidesOption(QStringLiteral("slides"), QStringLiteral("Slides of the deck cut."),
                                  QStringLiteral("N"), QStringLiteral("1500"));
  QCommandLineOption repeatsOption(QStringLiteral("repeats"), QStringLiteral("Runs measured."), QStringLiteral("N"),
                                   QStringLiteral("3"));
  parser.addOptions({slidesOption, repeatsOption});
  parser.process(app);
  const int slides = std::max(1, parser.value(slidesOption).toInt());
  const int repeats = std::max(1, parser.value(repeatsOption).toInt());

  QTemporaryDir work;
  const std::string deck = work.filePath(QStringLiteral("Long.pptx")).toStdString();
  if (!generateDeck(slides, deck)) {
    std::fprintf(stderr, "orvanta-bench-window: could not generate the deck\n");
    return 1;
  }
  std::printf("window timer (10 ms) during a run cutting %d slides, every slide a piece\n", slides);
  std::printf("%6s %10s %18s %18s %8s\n", "run", "run ms", "longest pause ms", "idle baseline ms", "ratio");
  std::vector<double> ratios;
  for (int i = 1; i <= repeats; ++i) {
    const Figures f = measureOnce(deck, work.filePath(QStringLiteral("pieces")).toStdString());
    const double ratio = static_cast<double>(f.runLongest) / static_cast<double>(std::max<qint64>(f.idleLongest, 1));
    ratios.push_back(ratio);
    std::printf("%6d %10lld %18lld %18lld %7.2fx\n", i, static_cast<long long>(f.runMs),
                static_cast<long long>(f.runLongest), static_cast<long long>(f.idleLongest), ratio);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("median ratio of the longest pause during a run to the idle window's: %.2fx\n",
              ratios[ratios.size() / 2]);
  return 0;
}
