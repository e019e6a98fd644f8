#include "office_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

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

// ------------------------------------------------------------ watchdog
// One pipe for the program's whole life; only we hold its write end (close
// on exec keeps it from the programs we start). Each LibreOffice group gets
// a process that waits on the read end: when we end in any way, kill -9
// included, the system closes the write end and the watchdog kills its
// group, so that no LibreOffice outlives us with no time limit.
int g_watchdogRead = -1;
std::once_flag g_watchdogOnce;

void openWatchdogPipe() {
  std::call_once(g_watchdogOnce, [] {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) g_watchdogRead = fds[0];
    // The write end, fds[1], stays open until we end, by design.
  });
}

void closeAllFrom(int first) noexcept {
  if (syscall(SYS_close_range, static_cast<unsigned>(first), ~0u, 0u) == 0) return;
  for (int fd = first; fd < 4096; ++fd) ::close(fd);
}

// Everything the child needs, prepared before fork: after fork only calls
// that are safe in a child of a threaded program are made.
struct ChildSetup {
  std::vector<std::string> args;
  std::vector<char*> argv;
  int stdinFd = -1;   // -1: /dev/null
  int stdoutFd = -1;  // -1: the log file
  std::string logFile;
};

// Starts the program in a session of its own (a process group that can be
// ended as a whole, out of reach of the terminal's Ctrl+C, which reaches us
// and which we pass on by ending the group), with a watchdog in that group.
pid_t spawnInSession(ChildSetup& setup) {
  openWatchdogPipe();
  for (auto& a : setup.args) setup.argv.push_back(a.data());
  setup.argv.push_back(nullptr);
  // LibreOffice's own temporary files (lu*.tmp) go into a folder beside its
  // log, in the cut's private folder, and go with it: LibreOffice killed at
  // a stop would leave them in the shared temporary folder.
  const std::size_t slash = setup.logFile.rfind('/');
  std::string tmpdir =
      "TMPDIR=" + (slash == std::string::npos ? std::string(".") : setup.logFile.substr(0, slash)) + "/tmp";
  ::mkdir(tmpdir.c_str() + 7, 0700);
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "TMPDIR=", 7) != 0) envp.push_back(*e);
  }
  envp.push_back(tmpdir.data());
  envp.push_back(nullptr);
  const int log = ::open(setup.logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (log < 0)
    throw Failure(FailureKind::ConversionFailed,
                  "LibreOffice's log " + setup.logFile + " cannot be created: " + std::strerror(errno));
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int watch = g_watchdogRead;
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    // Every signal as a program expects it, also those we ignore.
    for (int s = 1; s < NSIG; ++s) {
      if (s != SIGKILL && s != SIGSTOP) sigaction(s, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (watch >= 0 && fork() == 0) {
      // The watchdog holds nothing but the pipe's read end: a pipe to the
      // script held open here would never report its end.
      dup2(watch, 0);
      closeAllFrom(1);
      char c;
      while (read(0, &c, 1) < 0 && errno == EINTR) {
      }
      kill(0, SIGKILL);
      _exit(0);
    }
    const int in = setup.stdinFd >= 0 ? setup.stdinFd : null;
    const int out = setup.stdoutFd >= 0 ? setup.stdoutFd : log;
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(log, 2) < 0) _exit(127);
    closeAllFrom(3);
    execve(setup.argv[0], setup.argv.data(), envp.data());
    _exit(127);
  }
  const int forkError = errno;
  ::close(log);
  if (null >= 0) ::close(null);
  if (pid < 0)
    throw Failure(FailureKind::ConversionFailed,
                  "LibreOffice (" + setup.args[0] + ") cannot be started: " + std::strerror(forkError));
  return pid;
}

// The end of a group whose leader is `pid`: every member killed, the leader
// reaped. Its exit status.
int endGroup(pid_t pid) {
  kill(-pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// ------------------------------------------------------------ private folders

constexpr int kFolderSlots = 8;
struct FolderSlot {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 armed
  std::atomic<int> ownerFd{-1};
  char path[PATH_MAX];
};
FolderSlot g_folders[kFolderSlots];

// Removes `name` in `parent` with everything in it, without following
// symbolic links and without allocating.
void removeTree(int parent, const char* name, int depth) noexcept {
  if (::unlinkat(parent, name, 0) == 0 || (errno != EISDIR && errno != EPERM)) return;
  if (depth < 32) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      alignas(8) char buf[2048];
      bool removed = true;
      // Entries removed while a folder is read can make the reading skip
      // others: read again from the start until a pass removes nothing.
      while (removed) {
        removed = false;
        ::lseek(fd, 0, SEEK_SET);
        for (;;) {
          const long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
          if (n <= 0) break;
          for (long at = 0; at < n;) {
            auto* e = reinterpret_cast<struct dirent64*>(buf + at);
            at += e->d_reclen;
            const char* entry = e->d_name;
            if (entry[0] == '.' && (entry[1] == '\0' || (entry[1] == '.' && entry[2] == '\0'))) continue;
            removeTree(fd, entry, depth + 1);
            removed = true;
          }
        }
      }
      ::close(fd);
    }
  }
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

void RegisterPrivateFolder(const std::string& path, int ownerFd) {
  if (path.size() >= PATH_MAX) return;
  for (FolderSlot& slot : g_folders) {
    int expected = 0;
    if (slot.state.compare_exchange_strong(expected, 1)) {
      std::memcpy(slot.path, path.c_str(), path.size() + 1);
      slot.ownerFd.store(ownerFd);
      slot.state.store(2);
      return;
    }
  }
}

void ReleasePrivateFolder(const std::string& path) {
  for (FolderSlot& slot : g_folders) {
    if (slot.state.load() == 2 && path == slot.path) {
      const int owner = slot.ownerFd.exchange(-1);
      if (owner >= 0) ::close(owner);
      slot.state.store(0);
      return;
    }
  }
}

void RemovePrivateFolders() noexcept {
  for (FolderSlot& slot : g_folders) {
    int expected = 2;
    if (slot.state.compare_exchange_strong(expected, 1)) {
      removeTree(AT_FDCWD, slot.path, 0);
      const int owner = slot.ownerFd.exchange(-1);
      if (owner >= 0) ::close(owner);
      slot.state.store(0);
    }
  }
}

namespace {

constexpr const char* kOwnerMark = ".orvanta-owner";

// "orvanta-" and the six letters or digits mkdtemp gives.
bool IsPrivateFolderName(const char* name) {
  if (std::strncmp(name, "orvanta-", 8) != 0 || std::strlen(name) != 14) return false;
  return std::all_of(name + 8, name + 14, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes the private folders in `temp` whose owner is gone: a folder of our
// name form, of this user, holding the owner's mark, and no process holding
// the mark's lock. A folder of an older version (no mark) or anyone else's
// stays.
void RemoveDeadPrivateFoldersIn(const std::string& temp) {
  const int tempFd = ::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = tempFd >= 0 ? ::fdopendir(tempFd) : nullptr;
  if (!listing) {
    if (tempFd >= 0) ::close(tempFd);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    if (!IsPrivateFolderName(entry->d_name)) continue;
    const int folder = ::openat(tempFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) continue;
    struct stat st {};
    const int owner = ::fstat(folder, &st) == 0 && st.st_uid == ::getuid()
                          ? ::openat(folder, kOwnerMark, O_RDONLY | O_NOFOLLOW | O_CLOEXEC)
                          : -1;
    if (owner >= 0 && ::flock(owner, LOCK_EX | LOCK_NB) == 0) removeTree(tempFd, entry->d_name, 0);
    if (owner >= 0) ::close(owner);
    ::close(folder);
  }
  ::closedir(listing);
}

}  // namespace

void RemoveDeadPrivateFolders() {
  std::error_code ec;
  const std::string temp = std::filesystem::temp_directory_path(ec).string();
  if (ec) return;
  // Once per process and temporary folder is enough: later leftovers are
  // for later runs.
  static std::mutex mutex;
  static std::set<std::string> swept;
  const std::lock_guard<std::mutex> lock(mutex);
  if (swept.insert(temp).second) RemoveDeadPrivateFoldersIn(temp);
}

std::string MakePrivateFolder() {
  RemoveDeadPrivateFolders();
  const std::string temp = std::filesystem::temp_directory_path().string();
  std::string pattern = (std::filesystem::path(temp) / "orvanta-XXXXXX").string();
  if (!::mkdtemp(pattern.data()))
    throw Failure(FailureKind::CannotWrite, "A temporary folder cannot be created in " + pattern);
  // The mark is locked before it has its name: no moment where a sweeping
  // run could take the folder for a dead one.
  const std::string mark = pattern + "/" + kOwnerMark;
  const int owner = ::open((mark + "-new").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (owner >= 0) {
    ::flock(owner, LOCK_EX);
    ::rename((mark + "-new").c_str(), mark.c_str());
  }
  RegisterPrivateFolder(pattern, owner);
  return pattern;
}

void RemovePrivateFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  ReleasePrivateFolder(path);
}

namespace {
std::string programFolder(const std::string& program) {
  char resolved[PATH_MAX];
  if (!realpath(program.c_str(), resolved)) return {};
  std::string folder = resolved;
  return folder.substr(0, folder.rfind('/'));
}
bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}
// A folder is LibreOffice's own when its main program is there.
Installed lookBeside(const std::string& program, std::initializer_list<const char*> relatives) {
  const std::string folder = programFolder(program);
  if (folder.empty() || !exists(folder + "/soffice.bin")) return Installed::Unknown;
  for (const char* r : relatives) {
    if (exists(folder + "/" + r)) return Installed::Yes;
  }
  return Installed::No;
}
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
  ChildSetup setup;
  setup.args = {run.program,   "--headless",  "--invisible",   "--nologo",
                "--nodefault", "--norestore", "--nolockcheck", "-env:UserInstallation=" + FileUrl(run.profileFolder)};
  setup.args.insert(setup.args.end(), run.args.begin(), run.args.end());
  setup.logFile = run.logFile;
  const pid_t pid = spawnInSession(setup);
  RegisteredRun registered(pid);

  const auto deadline = std::chrono::steady_clock::now() + run.timeLimit;
  bool overran = false;
  bool cancelled = false;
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
    if (run.cancel && run.cancel->load(std::memory_order_relaxed)) {
      cancelled = true;
      break;
    }
    pause20ms();
  }
  // Also after a normal end: a helper left behind would hold the private
  // profile, which is about to be deleted.
  const int status = endGroup(pid);
  if (cancelled) throw Failure(FailureKind::Stopped, kOfficeEndedForStop);
  if (overran) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(run.timeLimit).count();
    throw Failure(FailureKind::ConversionFailed,
                  "LibreOffice did not finish within " + std::to_string(seconds) +
                      " seconds and was stopped; the presentation may be too large or LibreOffice may be stuck");
  }
  if (WIFSIGNALED(status)) {
    throw Failure(FailureKind::ConversionFailed,
                  "LibreOffice ended abnormally (signal " + std::to_string(WTERMSIG(status)) + ")");
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Installed OfficePresentationModule(const std::string& program) {
  // Debian keeps the module's configuration in share/.registry, LibreOffice's
  // own packages in share/registry.
  return lookBeside(program, {"../share/.registry/impress.xcd", "../share/registry/impress.xcd"});
}

std::string OfficePython() { return "/usr/bin/python3"; }

Installed OfficePythonBridge(const std::string& program) {
  const Installed bridge = lookBeside(program, {"pyuno.so", "libpyuno.so"});
  if (bridge == Installed::Yes && !exists(OfficePython())) return Installed::No;
  return bridge;
}

OfficeSession::OfficeSession(const std::vector<std::string>& argv, const std::string& logFile,
                             const std::atomic<bool>* cancel)
    : cancel_(cancel) {
  int in[2];
  int out[2];
  if (pipe2(in, O_CLOEXEC) != 0)
    throw Failure(FailureKind::CannotWrite, std::string("A pipe cannot be made: ") + std::strerror(errno));
  if (pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    throw Failure(FailureKind::CannotWrite, std::string("A pipe cannot be made: ") + std::strerror(errno));
  }
  ChildSetup setup;
  setup.args = argv;
  setup.logFile = logFile;
  setup.stdinFd = in[0];
  setup.stdoutFd = out[1];
  try {
    pid_ = spawnInSession(setup);
  } catch (...) {
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
    throw;
  }
  ::close(in[0]);
  ::close(out[1]);
  toChild_ = in[1];
  fromChild_ = out[0];
  for (auto& slot : g_runs) {
    pid_t free = 0;
    if (slot.compare_exchange_strong(free, pid_)) {
      slotTaken_ = true;
      break;
    }
  }
}

OfficeSession::~OfficeSession() { end(); }

int OfficeSession::end() noexcept {
  if (toChild_ >= 0) ::close(toChild_);
  if (fromChild_ >= 0) ::close(fromChild_);
  toChild_ = fromChild_ = -1;
  int status = 0;
  if (pid_ > 0) {
    status = endGroup(pid_);
    if (slotTaken_) {
      for (auto& slot : g_runs) {
        pid_t mine = pid_;
        if (slot.compare_exchange_strong(mine, 0)) break;
      }
    }
  }
  pid_ = -1;
  return status;
}

bool OfficeSession::send(const std::string& line) {
  if (toChild_ < 0) return false;
  const std::string text = line + "\n";
  // A script that has gone would raise SIGPIPE, which must not end us.
  sigset_t pipeSignal;
  sigset_t before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  size_t done = 0;
  bool ok = true;
  while (done < text.size()) {
    const ssize_t w = ::write(toChild_, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(w);
  }
  if (!ok && errno == EPIPE) {
    const timespec now{0, 0};
    sigtimedwait(&pipeSignal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return ok;
}

void OfficeSession::endInput() {
  if (toChild_ >= 0) ::close(toChild_);
  toChild_ = -1;
}

std::string OfficeSession::receive(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const size_t newline = buffered_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return line;
    }
    if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
      end();
      throw Failure(FailureKind::Stopped, kOfficeEndedForStop);
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || fromChild_ < 0) {
      const bool overran = fromChild_ >= 0;
      end();
      if (overran)
        throw Failure(FailureKind::ConversionFailed,
                      "LibreOffice did not finish in time and was stopped; the presentation may be too "
                      "large or LibreOffice may be stuck");
      throw Failure(FailureKind::ConversionFailed, "LibreOffice ended before it finished");
    }
    pollfd p{fromChild_, POLLIN, 0};
    // Short waits while a stop may come: it is seen within a tenth of a second.
    const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), cancel_ ? 100 : 1000)));
    if (r < 0 && errno != EINTR)
      throw Failure(FailureKind::ConversionFailed, std::string("LibreOffice cannot be heard: ") + std::strerror(errno));
    if (r <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(fromChild_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Gone: how it ended says more than that it did.
      const int status = end();
      std::string how = "LibreOffice ended before it finished";
      if (WIFSIGNALED(status)) how = "LibreOffice ended abnormally (signal " + std::to_string(WTERMSIG(status)) + ")";
      throw Failure(FailureKind::ConversionFailed, how);
    }
    buffered_.append(buf, static_cast<size_t>(n));
  }
}

void OfficeSession::finish(std::chrono::steady_clock::time_point deadline) {
  endInput();
  while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
    if (cancel_ && cancel_->load(std::memory_order_relaxed)) break;
    siginfo_t info{};
    const int r = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    if ((r == 0 && info.si_pid == pid_) || (r != 0 && errno != EINTR)) break;
    pause20ms();
  }
  end();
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
