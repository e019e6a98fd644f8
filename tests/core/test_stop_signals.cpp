// The one list of terminating signals, and how a program turns them into a
// stop: the signal reaches the program's callback on a thread of its own,
// signals ignored by whoever started us stay ignored, and the dispositions
// before come back afterwards.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "stop_signals.h"

namespace {

using orvanta::StopSignals;
using orvanta::TerminatingSignals;

bool listed(int sig) {
  const std::vector<int>& list = TerminatingSignals();
  return std::find(list.begin(), list.end(), sig) != list.end();
}

void (*handlerOf(int sig))(int) {
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  return now.sa_handler;
}

TEST(StopSignals, theListHoldsWhatEndsAProgramByDefaultAndNothingElse) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGPROF, SIGVTALRM,
                  SIGIO, SIGPWR, SIGSTKFLT, SIGRTMIN, SIGRTMAX}) {
    EXPECT_TRUE(listed(sig)) << strsignal(sig);
  }
  // Uncatchable, not ending a program, or a fault to be reported instead.
  for (int sig : {SIGKILL, SIGSTOP, SIGCHLD, SIGCONT, SIGWINCH, SIGURG, SIGTSTP, SIGXFSZ, SIGSEGV}) {
    EXPECT_FALSE(listed(sig)) << strsignal(sig);
  }
}

TEST(StopSignals, aSignalReachesTheCallbackOnItsOwnThreadAndTheDefaultsComeBack) {
  const auto usr2Before = std::signal(SIGUSR2, SIG_IGN);  // as under nohup
  const auto usr1Before = std::signal(SIGUSR1, SIG_DFL);
  const auto fileSizeBefore = handlerOf(SIGXFSZ);
  std::mutex mutex;
  std::condition_variable heard;
  std::vector<int> caughtSignals;
  std::thread::id on;
  {
    StopSignals stop([&](int sig) {
      const std::lock_guard<std::mutex> lock(mutex);
      caughtSignals.push_back(sig);
      on = std::this_thread::get_id();
      heard.notify_all();
    });
    EXPECT_EQ(stop.caught(), 0);
    EXPECT_EQ(handlerOf(SIGUSR2), SIG_IGN) << "an ignored signal stays ignored";
    EXPECT_EQ(handlerOf(SIGXFSZ), SIG_IGN) << "a write beyond the size limit fails instead";
    ASSERT_EQ(std::raise(SIGUSR1), 0);
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(heard.wait_for(lock, std::chrono::seconds(30), [&] { return !caughtSignals.empty(); }));
    EXPECT_EQ(caughtSignals, std::vector<int>{SIGUSR1});
    EXPECT_NE(on, std::this_thread::get_id());
    EXPECT_EQ(stop.caught(), SIGUSR1);
  }
  EXPECT_EQ(handlerOf(SIGUSR1), SIG_DFL);
  EXPECT_EQ(handlerOf(SIGXFSZ), fileSizeBefore);
  // The next program's watch starts afresh.
  {
    const StopSignals again([](int) {});
    EXPECT_EQ(again.caught(), 0);
  }
  std::signal(SIGUSR2, usr2Before);
  std::signal(SIGUSR1, usr1Before);
}

}  // namespace
