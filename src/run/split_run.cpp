#include "split_run.h"

#include <unistd.h>

#include <QLocale>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <string_view>

#include "orvanta/cut.h"
#include "orvanta/run.h"

namespace orvanta {

namespace {

// What the run makes of its decks' cuts: their events passed on to the
// host, the per-file progress turned into progress over the whole run, and
// the deck's failures and the run's warnings held back for one message
// each.
class DeckReports {
 public:
  DeckReports(SplitRunHost& host, int files) : host_(host), files_(files) {}
  void setFile(int index1, const std::string& source) {
    index_ = index1;
    source_ = source;
    convertsBack_.reset();
    failures_.clear();
    deckPieces_ = 0;
    gaveUp_ = false;
    // From the moment the deck is opened the bar says which deck it is at;
    // reading and planning a long deck takes seconds.
    deckLabel_ = FileNameOf(source) +
                 (files_ > 1 ? " (" + std::to_string(index1) + " of " + std::to_string(files_) + ")" : std::string());
    host_.setProgressText(deckLabel_ + ": opening...");
  }
  // One message for whatever failed while the deck was cut.
  void reportDeckFailures() {
    if (deckPieces_ > 0) ++counts_.decksWritten;
    if (failures_.empty()) return;
    ++counts_.decksFailed;
    std::vector<std::string> texts;
    bool endedForStop = false;
    for (const api::Failure& f : failures_) {
      texts.push_back(f.text);
      endedForStop = endedForStop || f.kind == FailureKind::Stopped;
    }
    failures_.clear();
    // Once LibreOffice was ended for a stop, what fails is the stop's doing.
    officeEndedForStop_ = officeEndedForStop_ || endedForStop;
    if (!officeEndedForStop_) host_.showErrorMessage(kApplicationErrorTitle, JoinDeckFailures(texts));
  }
  const std::vector<std::string>& warnings() const { return warnings_; }
  const std::vector<std::string>& notFound() const { return notFound_; }
  bool stopped() const { return stopped_; }
  void markStopped() { stopped_ = true; }
  RunCounts counts() const {
    RunCounts c = counts_;
    c.decksFailed += static_cast<int>(notFound_.size());
    return c;
  }
  bool stopRequested() {
    if (!stopped_) stopped_ = host_.stopRequested();
    return stopped_;
  }
  api::CutEvents events(const api::CancelToken& token);

 private:
  void failure(const api::Failure& f) {
    // A file given up on is named as not found, not reported as failed.
    if (gaveUp_ && f.kind == FailureKind::MissingFile) return;
    failures_.push_back(f);
  }
  bool waitForSource(const std::string& path) {
    if (!waiting_) host_.setProgressText("Waiting for " + FileNameOf(path) + "...");
    waiting_ = true;
    const bool wait = host_.waitForSource(path);
    if (!wait) {
      waiting_ = false;
      gaveUp_ = true;
      host_.setProgressText(deckLabel_ + ": not found");
      notFound_.push_back(FileNameOf(path) + ": not found, not split (" + path + ")");
    }
    return wait;
  }
  void pieceSaved(const api::PlannedPiece& piece) {
    ++deckPieces_;
    ++counts_.pieces;
    host_.plannedPieceSaved(piece);
  }
  void warning(const std::string& text) {
    warnings_.push_back(text);
    host_.warning(text);
  }
  void slideTaken(int taken, int count) {
    waiting_ = false;
    host_.setProgressText(deckLabel_ + ": slide " + std::to_string(taken) + " of " + std::to_string(count) + " - %p%");
    host_.slideTaken(taken, count);
    if (count <= 0) return;
    // The conversion back to the deck's format takes the second half of its
    // share: the bar is not full while LibreOffice is still at work.
    const double slides = std::min(1.0, static_cast<double>(taken) / count);
    showDeckDone(convertsBack() ? slides / 2 : slides);
  }
  void piecesConverted(int converted, int total) {
    host_.piecesConverted(converted, total);
    if (converted < total) {
      host_.setProgressText("Converting " + FileNameOf(source_) + "...");
    } else {
      host_.setProgressText(deckLabel_ + ": converted - %p%");
    }
    showDeckDone(0.5 + (total > 0 ? 0.5 * std::min(1.0, static_cast<double>(converted) / total) : 0.5));
  }
  bool convertsBack() {
    if (!convertsBack_) convertsBack_ = api::readThroughLibreOffice(source_);
    return *convertsBack_;
  }
  void showDeckDone(double fraction) {
    if (files_ <= 0) return;
    host_.setProgress(static_cast<int>((index_ - 1 + fraction) / files_ * kProgressMaximum));
  }

  SplitRunHost& host_;
  int files_;
  int index_ = 1;
  std::string source_;
  std::optional<bool> convertsBack_;
  bool waiting_ = false;
  bool gaveUp_ = false;
  bool stopped_ = false;
  bool officeEndedForStop_ = false;
  std::string deckLabel_;
  int deckPieces_ = 0;
  RunCounts counts_;
  std::vector<api::Failure> failures_;
  std::vector<std::string> warnings_;
  std::vector<std::string> notFound_;
};

api::CutEvents DeckReports::events(const api::CancelToken& token) {
  api::CutEvents events;
  events.slideTaken = [this, token](int taken, int count) {
    slideTaken(taken, count);
    // The host is asked before each further slide, as the cutter asks its
    // own host; a stop cancels the cut before it takes the next one.
    if (taken < count && stopRequested()) token.cancel();
  };
  events.pieceSaved = [this](const api::PlannedPiece& piece) { pieceSaved(piece); };
  events.warning = [this](const std::string& text) { warning(text); };
  events.failure = [this](const api::Failure& f) { failure(f); };
  events.piecesConverted = [this](int converted, int total) { piecesConverted(converted, total); };
  events.waitForSource = [this](const std::string& path) { return waitForSource(path); };
  return events;
}

std::optional<double> parseNumber(const std::string& text) {
  const QString t = QString::fromStdString(text).trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  // The default locale is the user's, unless the program (or a test) chose
  // another one.
  double v = QLocale().toDouble(t, &ok);
  if (!ok) v = QLocale::c().toDouble(t, &ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

bool SplitRunHost::presentationEditorRunning() { return IsInteractiveLibreOfficeRunning(); }

const std::vector<SplitFrequency>& SplitFrequencyEntries() {
  static const std::vector<SplitFrequency> entries = {
      {" Split every 1 slide", 1},    {" Split every 2 slides", 2},   {" Split every 3 slides", 3},
      {" Split every 4 slides", 4},   {" Split every 5 slides", 5},   {" Split every 10 slides", 10},
      {" Split every 15 slides", 15}, {" Split every 20 slides", 20}, {" Split every 25 slides", 25},
      {" Split every 30 slides", 30}, {" Split every 35 slides", 35}, {" Split every 40 slides", 40},
      {" Split every 45 slides", 45}, {" Split every 50 slides", 50}, {" Split every 100 slides", 100},
      {" Custom", kCustomInterval}};
  return entries;
}

bool IsInteractiveLibreOfficeRunning() {
  const uid_t me = getuid();
  // Processes come and go while /proc is listed: an entry that vanished or
  // cannot be read is not the editor, and a listing that breaks off ends the
  // search. Only running out of memory escapes, for the caller's trap.
  std::error_code ec;
  std::filesystem::directory_iterator entry("/proc", ec);
  for (; !ec && entry != std::filesystem::directory_iterator(); entry.increment(ec)) {
    const std::string pid = entry->path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(entry->path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name != "soffice.bin" && name != "soffice" && name != "libreoffice") continue;
    std::ifstream cmdline(entry->path() / "cmdline", std::ios::binary);
    const std::string commandLine((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (!IsInteractiveOfficeCommandLine(commandLine)) continue;
    std::ifstream status(entry->path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("Uid:", 0) != 0) continue;
      const char* first = line.data() + 4;
      const char* last = line.data() + line.size();
      while (first != last && (*first == ' ' || *first == '\t')) ++first;
      unsigned long uid = 0;
      const auto parsed = std::from_chars(first, last, uid);
      if (parsed.ec == std::errc() && uid == me) return true;
      break;
    }
  }
  return false;
}

bool IsInteractiveOfficeCommandLine(const std::string& commandLine) {
  // A process that has gone leaves an empty command line: not the editor.
  if (commandLine.empty()) return false;
  std::size_t start = 0;
  while (start < commandLine.size()) {
    std::size_t end = commandLine.find('\0', start);
    if (end == std::string::npos) end = commandLine.size();
    const std::string_view arg(commandLine.data() + start, end - start);
    // LibreOffice takes its options with one dash or two.
    if (arg == "--headless" || arg == "-headless") return false;
    start = end + 1;
  }
  return true;
}

bool CancelForOpenPowerPoint(SplitRunHost& host) {
  if (!host.presentationEditorRunning()) return false;
  const Services::Answer answer = host.services().messageBox(
      QStringLiteral("PowerPoint may be open. It is recommended that you close PowerPoint first.\r\n\r\nWould you like "
                     "to proceed anyway?"),
      Services::Buttons::YesNo, Services::Icon::None, kApplicationTitle);
  return answer != Services::Answer::Yes;
}

bool IsNumericText(const std::string& text) { return parseNumber(text).has_value(); }

std::int32_t ToWholeNumber(const std::string& text) {
  std::optional<double> v = parseNumber(text);
  if (!v) throw Failure("Type mismatch");
  const double r = std::nearbyint(*v);  // the default rounding mode sends halves to the even neighbour
  if (r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max()) {
    throw Failure("Overflow");
  }
  return static_cast<std::int32_t>(r);
}

namespace {

bool isPictureName(const std::string& part) {
  const std::size_t dot = part.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = part.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const char* const kPictures[] = {"png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "emf", "wmf", "svg"};
  return std::any_of(std::begin(kPictures), std::end(kPictures), [&](const char* p) { return ext == p; });
}

}  // namespace

std::vector<std::string> CollapseWarnings(const std::vector<std::string>& warnings) {
  struct Group {
    std::string deck, kind, example, only;
    int count = 0;
    // A picture that several slides name is missing once: the count is of
    // pictures (and parts), not of the references to them.
    std::set<std::string> parts;
  };
  std::vector<Group> groups;
  for (const std::string& w : warnings) {
    const std::size_t colon = w.find(": ");
    const std::string deck = colon == std::string::npos ? std::string() : w.substr(0, colon);
    const std::string rest = colon == std::string::npos ? w : w.substr(colon + 2);
    std::string kind = "warning", example = rest;
    // "slide 3: missing part /ppt/media/image9.png", "missing part X (named by Y)"
    static const std::string kMissing = "missing part ";
    if (const std::size_t at = rest.find(kMissing); at != std::string::npos) {
      example = rest.substr(at + kMissing.size());
      example = example.substr(0, example.find(" (named by "));
      kind = isPictureName(example) ? "picture" : "part";
    }
    auto g =
        std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.deck == deck && x.kind == kind; });
    if (g == groups.end()) {
      groups.push_back({deck, kind, example, rest, 0, {}});
      g = groups.end() - 1;
    }
    if (kind == "warning" || g->parts.insert(example).second) ++g->count;
  }
  std::vector<std::string> lines;
  for (const Group& g : groups) {
    const std::string prefix = g.deck.empty() ? std::string() : g.deck + ": ";
    if (g.kind == "warning") {
      lines.push_back(prefix + (g.count == 1 ? g.only : std::to_string(g.count) + " warnings, e.g. " + g.example));
    } else if (g.count == 1) {
      lines.push_back(prefix + "1 missing " + g.kind + " left out: " + g.example);
    } else {
      lines.push_back(prefix + std::to_string(g.count) + " missing " + g.kind + "s left out, e.g. " + g.example);
    }
  }
  return lines;
}

std::string JoinDeckFailures(const std::vector<std::string>& texts) {
  if (texts.empty()) return {};
  if (texts.size() == 1) return texts.front();
  // Each text is description CR LF place, then CR CR and the request to send
  // a screenshot, the same for all of them.
  const std::string tailMark = "\r\r";
  const std::size_t tailAt = texts.front().find(tailMark);
  const std::string tail = tailAt == std::string::npos ? std::string() : texts.front().substr(tailAt);
  std::string joined;
  for (const std::string& t : texts) {
    std::string head = t;
    if (!tail.empty() && head.size() >= tail.size() && head.compare(head.size() - tail.size(), tail.size(), tail) == 0)
      head.resize(head.size() - tail.size());
    if (!joined.empty()) joined += "\r\n\r\n";
    joined += head;
  }
  return joined + tail;
}

namespace {

void tell(Services& services, const QString& text) {
  services.messageBox(text, Services::Buttons::Ok, Services::Icon::None, kApplicationTitle);
}

// What keeps the output folder from taking pieces, as the sentence that
// says so, or "".
std::string outputFolderProblem(SplitRunHost& host) {
  // The folder as the cutter is given it: an empty text is the root.
  const std::string text = host.outputFolderText();
  const std::string folder = text + "/";
  std::string problem = api::folderProblem(folder);
  if (problem.empty() && ::access(folder.c_str(), W_OK | X_OK) != 0) {
    problem = std::string("cannot be written to (") + std::strerror(errno) + ")";
  }
  return problem.empty() ? std::string() : "The output folder " + (text.empty() ? folder : text) + " " + problem + ".";
}

// Within the run no piece replaces a piece the run wrote or a listed deck.
// The list is read here as the file loop reads it, row by row; a row that
// cannot be read is reported there.
std::vector<std::string> listedDecks(SplitRunHost& host, int bound) {
  std::vector<std::string> listed;
  for (int index = 1; index <= bound; ++index) {
    try {
      listed.push_back(host.itemText(index));
    } catch (...) {
      listed.emplace_back();
    }
  }
  return listed;
}

// Asks for the custom interval until the answer is a number; false when
// the user cancels, which ends the run before anything of it is cut.
bool askForInterval(Trap& trap, Services& services, std::string& intervalText) {
  QString why;
  for (;;) {
    if (trap.test(
            130, [&] { return IsNumericText(intervalText); }, true))
      return true;
    std::optional<QString> answer;
    trap.run(132, [&] {
      answer = services.inputBox(why + QStringLiteral("Enter every x page:"), kApplicationTitle, QStringLiteral("10"));
    });
    if (!answer) return false;
    intervalText = answer->toStdString();
    why = (answer->trimmed().isEmpty() ? QStringLiteral("An empty answer is not a number.")
                                       : QStringLiteral("\"%1\" is not a number.").arg(*answer)) +
          QStringLiteral("\r\n\r\n");
  }
}

// The run's last word, and below it what was written where, then what was
// left out; "Open Folder" when anything was written.
void tellRunEnd(Trap& trap, SplitRunHost& host, const DeckReports& cutterHost) {
  Services& services = host.services();
  trap.run(148, [&] { host.runEnding(); });
  std::string folder;
  trap.run(148, [&] { folder = host.outputFolderText(); });
  const RunCounts counts = cutterHost.counts();
  QString closing = QStringLiteral("\r\n\r\n") + QString::fromStdString(DescribeRunCounts(counts, folder));
  std::vector<std::string> notes = cutterHost.notFound();
  for (const std::string& line : CollapseWarnings(cutterHost.warnings())) notes.push_back(line);
  if (!notes.empty()) closing += QStringLiteral("\r\n");
  for (const std::string& note : notes) closing += QStringLiteral("\r\n") + QString::fromStdString(note);
  const QString first = cutterHost.stopped() ? QStringLiteral("Splitting stopped.") : QStringLiteral("Done.");
  trap.run(148, [&] {
    if (counts.pieces == 0) {
      tell(services, first + closing);
      return;
    }
    const Services::Answer answer =
        services.messageBox(first + closing, Services::Buttons::OkOpenFolder, Services::Icon::None, kApplicationTitle);
    if (answer == Services::Answer::OpenFolder) {
      services.openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)).toString());
    }
  });
}

// The interval of the deck about to be cut: the chosen entry's, or the
// custom one, asked for once per run. False when the user cancels.
bool chooseInterval(Trap& trap, SplitRunHost& host, std::string& intervalText, std::int32_t& interval) {
  std::int32_t chosen = kCustomInterval;
  const bool custom = trap.test(
      128,
      [&] {
        chosen = host.comboInterval();
        return chosen == kCustomInterval;
      },
      true);
  if (!custom) {
    interval = chosen;
    return true;
  }
  if (!askForInterval(trap, host.services(), intervalText)) return false;
  trap.run(138, [&] { interval = ToWholeNumber(intervalText); });
  return true;
}

// The listed decks as one library run into the output folder: a piece
// never replaces one the run wrote or a listed deck.
class ListedRun {
 public:
  ListedRun(Trap& trap, SplitRunHost& host) : token_(host.stopToken()) {
    int bound = 0;
    trap.run(112, [&] { bound = host.itemCount(); });
    const std::vector<std::string> listed = listedDecks(host, bound);
    // The folder as the cutter was always given it: an empty text is the root.
    trap.run(112, [&] { folder_ = host.outputFolderText() + "/"; });
    trap.run(112, [&] { run_.emplace(listed, folder_); });
    bound_ = bound;
  }
  int bound() const { return bound_; }
  const api::CancelToken& token() const { return token_; }
  // Cuts the deck at `index1`, unless the host stops the run first.
  void cut(int index1, const std::string& source, std::int32_t interval, DeckReports& reports) {
    const std::size_t index = static_cast<std::size_t>(index1 - 1);
    // Asked where the cutter asked before the deck's first slide.
    if (reports.stopRequested()) {
      if (run_) run_->skip(index);
      return;
    }
    api::CutOptions options;
    options.request = api::Request::Every(interval);
    options.cancel = token_;
    options.events = reports.events(token_);
    const api::CutResult result =
        run_ && index < run_->decks().size() ? run_->cut(index, options) : api::cut(source, folder_, options);
    if (result.stopped) reports.markStopped();
  }
  // The deck at `index1` will not be cut.
  void skip(int index1) {
    if (run_) run_->skip(static_cast<std::size_t>(index1 - 1));
  }

 private:
  api::CancelToken token_;
  std::string folder_ = "/";
  std::optional<api::Run> run_;
  int bound_ = 0;
};

}  // namespace

void SplitListedFiles(SplitRunHost& host) {
  Trap trap(host, tags::kPushButton2);
  int count = 0;
  // [100] An unreadable count counts as passed: the run goes on.
  const bool any = trap.test(
      100, [&] { return (count = host.itemCount()) > 0; }, true);
  Services& services = host.services();
  if (!any) {
    trap.run(150, [&] { tell(services, QStringLiteral("No files added.")); });
    return;
  }
  // [104] The output folder, once for the whole run: without it every deck
  // would fail alike.
  std::string folderProblem;
  trap.run(104, [&] { folderProblem = outputFolderProblem(host); });
  if (!folderProblem.empty()) {
    trap.run(104, [&] {
      tell(services,
           QString::fromStdString(folderProblem) +
               QStringLiteral("\r\n\r\nChoose another one under \"Save Results To This Folder\"; nothing was split."));
    });
    return;
  }
  bool cancel = false;
  trap.run(102, [&] { cancel = CancelForOpenPowerPoint(host); });
  if (cancel) return;

  ListedRun run(trap, host);
  DeckReports reports(host, run.bound());
  std::string intervalText;
  std::int32_t interval = 0;
  bool cancelled = false;
  for (int index = 1; index <= run.bound() && !reports.stopRequested(); ++index) {
    trap.run(114, [&] { host.setBusyPointer(); });
    std::string source;
    trap.run(116, [&] { source = host.itemText(index); });
    reports.setFile(index, source);
    if ((cancelled = !chooseInterval(trap, host, intervalText, interval))) break;
    if (!trap.run(138, [&] { run.cut(index, source, interval, reports); })) run.skip(index);
    trap.run(138, [&] { host.bringToFront(); });
    reports.reportDeckFailures();
  }
  if (run.token().cancelled()) reports.markStopped();
  trap.run(144, [&] { host.setProgressText({}); });
  trap.run(144, [&] { host.setProgress(0); });
  trap.run(146, [&] { host.setDefaultPointer(); });
  if (cancelled) return;
  if (reports.stopped() && !host.reportAfterStop()) return;
  tellRunEnd(trap, host, reports);
}

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DescribeRunCounts(const RunCounts& counts, const std::string& outputFolder) {
  auto many = [](int n, const char* one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); };
  std::string text = counts.pieces == 0
                         ? std::string("No pieces written")
                         : many(counts.pieces, "piece") + " written from " + many(counts.decksWritten, "deck");
  text += " into " + (outputFolder.empty() ? std::string("/") : outputFolder) + ".";
  if (counts.decksFailed > 0) text += "\r\n" + many(counts.decksFailed, "deck") + " failed.";
  return text;
}

}  // namespace orvanta
