#include "office_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

#include "error_trap.h"

extern char** environ;

namespace orvanta {

namespace {

// Process groups of the runs now going. Plain atomics, so that a signal
// handler may read them.
std::array<std::atomic<pid_t>, 16> g_runs{};

// std::exit (the window's close during a run) and a normal end of the
// program both run static destructors: no LibreOffice outlives us there.
struct EndRunsAtExit {
  EndRunsAtExit() = default;
  EndRunsAtExit(const EndRunsAtExit&) = delete;
  EndRunsAtExit& operator=(const EndRunsAtExit&) = delete;
  ~EndRunsAtExit() { EndOfficeRuns(); }
} g_endRunsAtExit;

class RegisteredRun {
 public:
  explicit RegisteredRun(pid_t group) {
    for (auto& slot : g_runs) {
      pid_t free = 0;
      if (slot.compare_exchange_strong(free, group)) {
        slot_ = &slot;
        return;
      }
    }
  }
  ~RegisteredRun() {
    if (slot_) slot_->store(0);
  }
  RegisteredRun(const RegisteredRun&) = delete;
  RegisteredRun& operator=(const RegisteredRun&) = delete;

 private:
  std::atomic<pid_t>* slot_ = nullptr;
};

void pause20ms() {
  timespec t{0, 20 * 1000 * 1000};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

}  // namespace

std::string FindOfficeProgram() {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string dirs = path;
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    const std::string dir = dirs.substr(start, colon - start);
    start = colon + 1;
    // An empty entry would mean the current folder, which is whatever folder
    // the user started us in: never run a program from there.
    if (dir.empty() || dir[0] != '/') continue;
    const std::string candidate = dir + "/soffice";
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

std::string FileUrl(const std::string& absolutePath) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : absolutePath) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

int EndOfficeRuns() {
  int ended = 0;
  for (auto& slot : g_runs) {
    const pid_t group = slot.load();
    if (group > 0 && kill(-group, SIGKILL) == 0) ++ended;
  }
  return ended;
}

int RunOffice(const OfficeRun& run) {
  std::vector<std::string> args = {
      run.program,   "--headless",  "--invisible",   "--nologo",
      "--nodefault", "--norestore", "--nolockcheck", "-env:UserInstallation=" + FileUrl(run.profileFolder)};
  args.insert(args.end(), run.args.begin(), run.args.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions_, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions_, 1, run.logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&setup.actions_, 1, 2);
  // A session of its own: LibreOffice and every helper it starts form one
  // process group that we can end as a whole, and the terminal's Ctrl+C
  // reaches us, not it (we end it then, see EndOfficeRuns).
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD, SIGXFSZ, SIGUSR1, SIGUSR2, SIGALRM}) {
    sigaddset(&defaults, s);
  }
  posix_spawnattr_setflags(&setup.attr_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setsigmask(&setup.attr_, &none);
  posix_spawnattr_setsigdefault(&setup.attr_, &defaults);

  pid_t pid = 0;
  const int err = posix_spawn(&pid, run.program.c_str(), &setup.actions_, &setup.attr_, argv.data(), environ);
  if (err != 0) {
    throw Failure("LibreOffice (" + run.program + ") cannot be started: " + std::strerror(err));
  }
  RegisteredRun registered(pid);

  const auto deadline = std::chrono::steady_clock::now() + run.timeLimit;
  bool overran = false;
  for (;;) {
    siginfo_t info{};
    // WNOWAIT keeps the leader a zombie, and so its process group id ours,
    // until the rest of the group has been ended below.
    const int r = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (r == 0 && info.si_pid == pid) break;
    if (r != 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      overran = true;
      break;
    }
    pause20ms();
  }
  // Also after a normal end: a helper left behind would hold the private
  // profile, which is about to be deleted.
  kill(-pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (overran) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(run.timeLimit).count();
    throw Failure("LibreOffice did not finish within " + std::to_string(seconds) +
                  " seconds and was stopped; the presentation may be too large or LibreOffice may be stuck");
  }
  if (WIFSIGNALED(status)) {
    throw Failure("LibreOffice ended abnormally (signal " + std::to_string(WTERMSIG(status)) + ")");
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string OfficeErrorLines(const std::string& logFile) {
  std::ifstream in(logFile);
  std::string line;
  std::string out;
  while (std::getline(in, line)) {
    if (line.rfind("Error", 0) != 0) continue;
    if (!out.empty()) out += "; ";
    out += line;
  }
  return out;
}

}  // namespace orvanta
