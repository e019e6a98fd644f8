#pragma once
// Running LibreOffice as a converter: headless, with a profile of its own,
// in a process group of its own that is ended as a whole when it overruns
// its time or the program goes away.

#include <chrono>
#include <string>
#include <vector>

namespace orvanta {

// The soffice program found on PATH; empty when LibreOffice is not
// installed.
std::string FindOfficeProgram();

struct OfficeRun {
  std::string program;            // from FindOfficeProgram()
  std::string profileFolder;      // private user installation, created on first use
  std::vector<std::string> args;  // after the fixed headless options
  std::string logFile;            // receives standard output and error
  std::chrono::milliseconds timeLimit{120000};
};

// Runs LibreOffice and waits for it. Throws Failure when it cannot be
// started, overruns its time limit (its whole process group is killed
// then) or is ended by a signal; otherwise returns its exit status, which
// says little: LibreOffice exits with 0 also when a file did not convert.
int RunOffice(const OfficeRun& run);

// Kills the process group of every LibreOffice run still going and returns
// how many there were. Safe inside a signal handler; also called when the
// program exits. A run so ended fails as "ended abnormally".
int EndOfficeRuns();

// What LibreOffice reported as an error in its log ("Error: source file
// could not be loaded"), without the noise it prints on every start; empty
// when it reported none.
std::string OfficeErrorLines(const std::string& logFile);

// The file: URL of a local path, as -env:UserInstallation wants it.
std::string FileUrl(const std::string& absolutePath);

}  // namespace orvanta
