#include "deck_workers.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <utility>

#include "run_ledger.h"
#include "terminal_text.h"

extern char** environ;

namespace orvanta::cli {

namespace {

// The signal handler only writes the signal's number here; the loop that
// waits for the workers reads it along with their output.
int g_signalPipe[2] = {-1, -1};

extern "C" void onStopSignal(int sig) {
  const unsigned char number = static_cast<unsigned char>(sig);
  const int saved = errno;
  [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &number, 1);
  errno = saved;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct Worker {
  std::string deck;
  pid_t pid = -1;
  int outFd = -1, errFd = -1, countsFd = -1;
  std::string out, err, countsText;
  int slidesCut = 0, piecesWritten = 0;
  bool running = false, ended = false, stopped = false, failed = false;
};

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Reads what there is; closes the descriptor at its end.
void drain(int& fd, std::string& into) {
  char buffer[65536];
  while (fd >= 0) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      into.append(buffer, static_cast<size_t>(got));
    } else if (got == 0) {
      closeFd(fd);
    } else if (errno != EINTR) {
      // EAGAIN: nothing more for now. Another error: nothing more ever.
      if (errno != EAGAIN) closeFd(fd);
      return;
    }
  }
}

// The last complete "<slides> <pieces>" line is the worker's count now.
void readCounts(Worker& w) {
  drain(w.countsFd, w.countsText);
  const size_t end = w.countsText.rfind('\n');
  if (end == std::string::npos) return;
  const size_t start = w.countsText.rfind('\n', end == 0 ? 0 : end - 1);
  std::istringstream line(w.countsText.substr(start == std::string::npos || start == end ? 0 : start + 1));
  line >> w.slidesCut >> w.piecesWritten;
  w.countsText.erase(0, end + 1);
}

bool openPipe(int ends[2]) {
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  return true;
}

// Starts the worker; on failure says why in its block.
void start(Worker& w, const std::string& program, const std::vector<std::string>& options, bool reportCounts,
           const RunLedger* ledger, size_t position) {
  int out[2] = {-1, -1}, err[2] = {-1, -1}, counts[2] = {-1, -1};
  if (!openPipe(out) || !openPipe(err) || (reportCounts && !openPipe(counts))) {
    w.err = "orvanta-split: " + Printable(w.deck) + ": cannot start its worker: " + std::strerror(errno) + "\n\n";
    for (int fd : {out[0], out[1], err[0], err[1], counts[0], counts[1]}) {
      if (fd >= 0) close(fd);
    }
    w.ended = w.failed = true;
    return;
  }
  std::vector<std::string> args{program};
  args.insert(args.end(), options.begin(), options.end());
  if (ledger) {
    args.insert(args.end(), {std::string("--") + kRunLedgerOption, ledger->folder(),
                             std::string("--") + kListPositionOption, std::to_string(position)});
  }
  args.insert(args.end(), {std::string("--") + kWorkerOption, reportCounts ? "3" : "-", "--", w.deck});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  if (reportCounts) posix_spawn_file_actions_adddup2(&actions, counts[1], 3);
  // A process group of its own: a Ctrl-C on the terminal reaches only us,
  // and we pass it on once, since a second signal would end a worker that
  // is waiting for LibreOffice at once.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  const int failed = posix_spawn(&w.pid, "/proc/self/exe", &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(out[1]);
  close(err[1]);
  if (reportCounts) close(counts[1]);
  w.outFd = out[0];
  w.errFd = err[0];
  w.countsFd = counts[0];
  if (failed != 0) {
    closeFd(w.outFd);
    closeFd(w.errFd);
    closeFd(w.countsFd);
    w.err = "orvanta-split: " + Printable(w.deck) + ": cannot start its worker: " + std::strerror(failed) + "\n\n";
    w.ended = w.failed = true;
    return;
  }
  w.running = true;
}

void finish(Worker& w, int status, int stopSignal) {
  drain(w.outFd, w.out);
  drain(w.errFd, w.err);
  readCounts(w);
  // A descriptor still open after the worker ended is held by something it
  // started (LibreOffice): its output is not the worker's.
  closeFd(w.outFd);
  closeFd(w.errFd);
  closeFd(w.countsFd);
  w.running = false;
  w.ended = true;
  if (WIFEXITED(status)) {
    w.failed = WEXITSTATUS(status) != 0;
  } else {
    w.failed = true;
    w.stopped = stopSignal != 0;
    if (!w.stopped && WIFSIGNALED(status)) {
      w.err += "orvanta-split: " + Printable(w.deck) + ": its worker ended by signal " +
               std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")\n\n";
    }
  }
}

void writeAll(FILE* to, const std::string& text) {
  if (text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}

// Each worker holds three pipes open here, and is a process of this user:
// beyond the limits on either, workers would fail to start ("Too many open
// files") instead of waiting their turn.
int WorkersWithinLimits() {
  long most = 1 << 20;
  struct rlimit files {};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
    // Standard streams, the signal pipe and what libraries hold.
    most = std::min<long>(most, (static_cast<long>(files.rlim_cur) - 16) / 3);
  }
  struct rlimit processes {};
  if (getrlimit(RLIMIT_NPROC, &processes) == 0 && processes.rlim_cur != RLIM_INFINITY) {
    // A worker may start LibreOffice, which starts a helper of its own; the
    // user's other processes count too, so keep well inside the limit.
    most = std::min<long>(most, static_cast<long>(processes.rlim_cur) / 4);
  }
  return static_cast<int>(std::max<long>(most, 1));
}

}  // namespace

int RunDeckWorkers(const std::string& program, const std::vector<std::string>& options,
                   const std::vector<std::string>& decks, int jobs, RunLedger* ledger,
                   std::optional<ProgressDisplay> progress) {
  jobs = std::min(jobs, WorkersWithinLimits());
  if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("orvanta-split");
    return 1;
  }
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : kStopSignals) {
    // A signal ignored by whoever started us stays ignored, by the workers
    // too.
    struct sigaction before {};
    if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
  std::signal(SIGPIPE, SIG_IGN);

  std::vector<Worker> workers(decks.size());
  for (size_t i = 0; i < decks.size(); ++i) workers[i].deck = decks[i];
  const bool reportCounts = progress.has_value();
  size_t nextToStart = 0, nextToPrint = 0;
  int running = 0, stopSignal = 0;
  bool anyFailed = false;
  ProgressCounts counts;
  counts.deckCount = static_cast<int>(decks.size());
  if (progress) progress->update(counts);

  while (nextToPrint < workers.size()) {
    while (stopSignal == 0 && running < jobs && nextToStart < workers.size()) {
      start(workers[nextToStart], program, options, reportCounts, ledger, nextToStart);
      if (workers[nextToStart].running) {
        ++running;
      } else if (ledger) {
        ledger->settled(static_cast<int>(nextToStart));
      }
      ++nextToStart;
    }
    if (stopSignal != 0 && running == 0) break;

    std::vector<pollfd> watched{{g_signalPipe[0], POLLIN, 0}};
    for (const Worker& w : workers) {
      if (!w.running) continue;
      for (int fd : {w.outFd, w.errFd, w.countsFd}) {
        if (fd >= 0) watched.push_back({fd, POLLIN, 0});
      }
    }
    // The timeout catches workers that end without closing their output
    // (something they started holds it open).
    poll(watched.data(), watched.size(), 100);

    unsigned char number = 0;
    while (read(g_signalPipe[0], &number, 1) == 1) {
      stopSignal = number;
      for (const Worker& w : workers) {
        if (w.running) kill(w.pid, stopSignal);
      }
    }
    for (size_t i = 0; i < workers.size(); ++i) {
      Worker& w = workers[i];
      if (!w.running) continue;
      drain(w.outFd, w.out);
      drain(w.errFd, w.err);
      readCounts(w);
      int status = 0;
      if (waitpid(w.pid, &status, WNOHANG) == w.pid) {
        finish(w, status, stopSignal);
        // However it ended, the decks after it no longer wait for its names.
        if (ledger) ledger->settled(static_cast<int>(i));
        --running;
      }
    }

    counts.decksDone = counts.slidesCut = counts.piecesWritten = 0;
    for (const Worker& w : workers) {
      counts.decksDone += w.ended ? 1 : 0;
      counts.slidesCut += w.slidesCut;
      counts.piecesWritten += w.piecesWritten;
    }
    while (nextToPrint < workers.size() && workers[nextToPrint].ended && !workers[nextToPrint].stopped) {
      const Worker& w = workers[nextToPrint++];
      anyFailed = anyFailed || w.failed;
      if (progress) progress->clear();
      // Failures came before the deck's line when it was cut in this
      // process; they do here too.
      writeAll(stderr, w.err);
      writeAll(stdout, w.out);
    }
    if (stopSignal != 0 && running == 0) break;
    if (progress) progress->update(counts);
  }
  if (progress) progress->clear();
  progress.reset();
  if (stopSignal != 0) {
    // Decks that were finished before the stop keep their lines; the others
    // say they were stopped.
    for (; nextToPrint < workers.size(); ++nextToPrint) {
      const Worker& w = workers[nextToPrint];
      if (w.ended && !w.stopped) {
        writeAll(stderr, w.err);
        writeAll(stdout, w.out);
      } else {
        writeAll(stderr, w.err);
        writeAll(stderr, "orvanta-split: " + Printable(w.deck) + ": " +
                             (w.ended ? "stopped before it was finished" : "not split: the run was stopped") + "\n");
      }
    }
    std::signal(stopSignal, SIG_DFL);
    std::raise(stopSignal);
  }
  for (int sig : kStopSignals) {
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == onStopSignal) std::signal(sig, SIG_DFL);
  }
  return anyFailed ? 1 : 0;
}

}  // namespace orvanta::cli
