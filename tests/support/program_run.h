#pragma once
// Running a built program as a separate process, the way a script would, and
// keeping what it leaves: its exit status, standard output and standard
// error.

#include <sys/types.h>

#include <string>
#include <vector>

namespace orvanta::testing {

struct ProgramRun {
  int status = -1;  // exit status; -1 when the program did not exit normally
  std::string out, err;
  // Why the program could not be started; empty when it was. The caller
  // reports it, so that the failure is its test's.
  std::string startFailure;
};

// Runs `program` with `args`, in `workDir` unless that is empty. Standard
// output and error go to files so that neither pipe can fill up and stall
// it.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workDir = {});

// The live processes (zombies left out) whose command line holds `text`: a
// LibreOffice started for a cut names the cut's private folder in it.
std::vector<pid_t> processesNaming(const std::string& text);
// What could be read of a file under /proc ("" when nothing): a process
// that ends while its file is read makes the read fail (ESRCH), which a
// stream reports by throwing.
std::string readProcFile(const std::string& path);
// Whether the process `pid` exists and is not a zombie.
bool processRunning(pid_t pid);

}  // namespace orvanta::testing
