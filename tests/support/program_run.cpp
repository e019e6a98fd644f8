/*
 * Starts a program with posix_spawn, with its standard output and error sent to files in a
 * TempDir, waits for it, and reads both files back into a ProgramRun. The /proc helpers find live
 * processes by command line. readProcFile uses raw reads, so a process that vanishes mid-read
 * gives a short or empty string instead of an exception. processRunning reads the state letter
 * from stat to leave zombies out.
 */
#include "program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "deck_builder.h"
#include "recording_host.h"

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace orvanta::testing {

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& workDir) {
  TempDir capture;
  const std::string outFile = capture.file("stdout"), errFile = capture.file("stderr");
  // argv[0] is the program itself, and the argv pointers point into argStore, so argStore must
  // outlive the spawn.
  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  pid_t pid = 0;
  // posix_spawn takes argv[0] as a path without searching PATH, and returns an error number rather
  // than setting errno.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ProgramRun run;
  if (spawned != 0) {
    run.startFailure = "cannot start " + program + ": " + std::strerror(spawned);
    return run;
  }
  int wstatus = 0;
  // Retries when a signal interrupts the wait; a child killed by a signal leaves status at -1.
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
  run.out = readFile(outFile);
  run.err = readFile(errFile);
  return run;
}

std::string readProcFile(const std::string& path) {
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

bool processRunning(pid_t pid) {
  const std::string line = readProcFile("/proc/" + std::to_string(pid) + "/stat");
  if (line.empty()) return false;
  // The command name in parentheses may itself hold ')' or spaces, so the state is read two
  // characters after the last ')'. For example, "42 (a) b) Z 1" gives 'Z'.
  const std::size_t close = line.rfind(')');
  return !(close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z');
}

std::vector<pid_t> processesNaming(const std::string& text) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator entry("/proc", ec), end; !ec && entry != end; entry.increment(ec)) {
    const std::string name = entry->path().filename().string();
    // Only all-digit names under /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string args = readProcFile(entry->path() / "cmdline");
    if (args.find(text) == std::string::npos) continue;
    // A zombie's command line is empty already; one being reaped may not be.
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (processRunning(pid)) found.push_back(pid);
  }
  return found;
}

}  // namespace orvanta::testing
