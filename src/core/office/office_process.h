#pragma once
// Running LibreOffice as a converter: headless, with a profile of its own,
// in a process group of its own that is ended as a whole when it overruns
// its time or the program goes away.

#include <sys/types.h>

#include <atomic>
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
  // The cut's stop: once set, this run's process group is ended, and no
  // other (another cut's conversion goes on).
  const std::atomic<bool>* cancel = nullptr;
};

// What a conversion ended by its cut's stop fails with.
inline constexpr const char* kOfficeEndedForStop = "LibreOffice was ended: the cut was stopped";

// Runs LibreOffice and waits for it. Throws Failure when it cannot be
// started, overruns its time limit (its whole process group is killed
// then), is ended by a signal or by its cancel flag; otherwise returns its exit status, which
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

// What the LibreOffice behind `program` (from FindOfficeProgram) has
// installed beside it, looked up in its own program folder. A program that
// is not part of a LibreOffice installation (a script of the same name) has
// neither and lacks neither: both answer Unknown.
enum class Installed { Yes, No, Unknown };
// The presentation module (Debian package libreoffice-impress).
Installed OfficePresentationModule(const std::string& program);
// The Python bridge (Debian package python3-uno) and Debian's Python,
// which our script drives LibreOffice through.
Installed OfficePythonBridge(const std::string& program);
// The Python that the bridge belongs to.
std::string OfficePython();

// Private folders of the cuts under way (profile, conversions, pieces), for
// a signal handler to remove: registered when made, released when removed.
// `ownerFd`, when given, is closed on release (see MakePrivateFolder).
void RegisterPrivateFolder(const std::string& path, int ownerFd = -1);
void ReleasePrivateFolder(const std::string& path);
// A new private folder "orvanta-XXXXXX" in the system's temporary folder,
// registered. It holds ".orvanta-owner", locked for as long as the folder is
// ours, so that a later run knows it for ours and its owner for gone when the
// lock is free: the first call of a process removes such dead folders (left
// by a kill -9). Throws Failure when it cannot be made.
std::string MakePrivateFolder();
// Removes the dead private folders of the system's temporary folder, as
// MakePrivateFolder does first; once per process and temporary folder.
void RemoveDeadPrivateFolders();
// Removes a folder from MakePrivateFolder with all it holds, and releases it.
void RemovePrivateFolder(const std::string& path);
// Removes every registered folder with all it holds. Safe inside a signal
// handler: it uses only fixed buffers and the file system's plain calls.
// LibreOffice must be ended first (EndOfficeRuns), or it may write on.
void RemovePrivateFolders() noexcept;

// LibreOffice driven through our script over pipes: one process tree for
// the whole deck, which opens the deck once and writes every piece from it.
// The tree lives in a session of its own, like a RunOffice run, and ends
// when the session is destroyed, overruns a deadline, or we die (also by
// kill -9: a watchdog in its process group ends the group when its pipe from
// us closes).
class OfficeSession {
 public:
  // Starts `argv[0]` with `argv`; standard error goes to `logFile`. Once
  // `cancel` is set, the tree is ended at the next look at it and
  // receive() fails.
  OfficeSession(const std::vector<std::string>& argv, const std::string& logFile,
                const std::atomic<bool>* cancel = nullptr);
  ~OfficeSession();
  OfficeSession(const OfficeSession&) = delete;
  OfficeSession& operator=(const OfficeSession&) = delete;

  // One line to the script's standard input; false once it has gone.
  bool send(const std::string& line);
  // Closes its standard input: nothing more to do.
  void endInput();
  // The next line of its standard output, without the newline. Throws
  // Failure when the process ends first ("ended" then names how) or the
  // deadline passes (the group is killed then).
  std::string receive(std::chrono::steady_clock::time_point deadline);
  // Waits for the end (until the deadline), then ends the whole group.
  void finish(std::chrono::steady_clock::time_point deadline);

 private:
  int end() noexcept;  // the leader's exit status
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  std::string buffered_;
  const std::atomic<bool>* cancel_ = nullptr;
  bool slotTaken_ = false;
};

}  // namespace orvanta
