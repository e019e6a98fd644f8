/*
 * Turns terminating signals into a stop without doing the work inside the handler. The handler
 * keeps only the first signal number and writes it as one byte into a pipe. A watcher thread reads
 * that byte and calls `onSignal` outside signal context. A zero byte from the destructor ends the
 * watcher. A second signal, and `EndBy`, end LibreOffice and remove the private folders, then
 * raise the signal again under its default action.
 */
#include "stop_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "office_process.h"
#include "piece_file.h"

namespace orvanta {

namespace {

// The write end of the live StopSignals' pipe, for the handler.
std::atomic<int> g_signalPipe{-1};
// Holds the first signal caught, 0 until one arrives; the compare-exchange in the handler lets
// only the first signal set it.
std::atomic<int> g_firstSignal{0};

// The handler reads and writes these atomics, which is only well defined in signal context when
// they are lock-free.
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onTerminatingSignal(int sig) {
  const int saved = errno;
  int none = 0;
  // On failure `none` receives the signal already recorded, so this branch means a signal is being
  // handled already.
  if (!g_firstSignal.compare_exchange_strong(none, sig)) {
    // Asked twice: no more waiting for the cuts to wind down.
    RemoveUnfinishedPieces();
    EndOfficeRuns();
    RemovePrivateFolders();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    errno = saved;
    return;
  }
  // No signal number is 0, which leaves 0 free for the destructor's end byte.
  const unsigned char number = static_cast<unsigned char>(sig);
  const int fd = g_signalPipe.load();
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
  }
  errno = saved;
}

}  // namespace

const std::vector<int>& TerminatingSignals() {
  static const std::vector<int> list = [] {
    std::vector<int> caught{SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGPIPE, SIGUSR1, SIGUSR2,
                            SIGALRM, SIGXCPU, SIGPROF, SIGVTALRM, SIGIO,   SIGPWR,  SIGSTKFLT};
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) caught.push_back(sig);
    return caught;
  }();
  return list;
}

StopSignals::StopSignals(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
  // O_CLOEXEC keeps both pipe ends out of the processes spawned later.
  if (::pipe2(pipe_, O_CLOEXEC) != 0) return;  // the default actions stay
  // The pipe is published before any handler is installed, so a signal arriving now already finds
  // it.
  g_firstSignal.store(0);
  g_signalPipe.store(pipe_[1]);
  watcher_ = std::thread([this] { watch(); });
  struct sigaction action {};
  action.sa_handler = onTerminatingSignal;
  sigemptyset(&action.sa_mask);
  // Blocking every terminating signal while the handler runs keeps a second one from interrupting
  // the first mid-way on that thread.
  for (int sig : TerminatingSignals()) sigaddset(&action.sa_mask, sig);
  for (int sig : TerminatingSignals()) {
    struct sigaction before {};
    if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
  // With SIGXFSZ ignored, a write past the file-size limit fails with an error instead of ending
  // the program.
  fileSizeBefore_ = std::signal(SIGXFSZ, SIG_IGN);
}

StopSignals::~StopSignals() {
  for (int sig : TerminatingSignals()) {
    struct sigaction now {};
    // Only signals that still carry our handler are reset; one installed by someone else since is
    // left alone.
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == onTerminatingSignal) std::signal(sig, SIG_DFL);
  }
  // A failed pipe2 in the constructor set up nothing else, so there is nothing more to undo.
  if (pipe_[1] < 0) return;
  std::signal(SIGXFSZ, fileSizeBefore_);
  g_signalPipe.store(-1);
  // A zero byte is no signal: it tells the watcher to end.
  const unsigned char end = 0;
  [[maybe_unused]] const ssize_t written = ::write(pipe_[1], &end, 1);
  if (watcher_.joinable()) watcher_.join();
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

int StopSignals::caught() const { return g_firstSignal.load(); }

void StopSignals::watch() {
  for (;;) {
    unsigned char number = 0;
    const ssize_t got = ::read(pipe_[0], &number, 1);
    if (got < 0 && errno == EINTR) continue;
    // End of file, a read error or the zero byte ends the watcher.
    if (got != 1 || number == 0) return;
    if (onSignal_) onSignal_(number);
  }
}

void StopSignals::EndBy(int signal) {
  EndOfficeRuns();
  RemovePrivateFolders();
  std::signal(signal, SIG_DFL);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signal);
  // `raise` delivers to this thread, where the signal may be blocked; if the default action still
  // returns, 128 plus the number mirrors a shell's report.
  pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
  std::raise(signal);
  std::_Exit(128 + signal);
}

}  // namespace orvanta
