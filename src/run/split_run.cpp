#include "split_run.h"

#include <unistd.h>

#include <QLocale>
#include <QString>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>

#include "run_ledger.h"

namespace orvanta {

namespace {

// Forwards everything to the run's host and turns the cutter's per-file
// progress into progress over the whole run.
class RunCutterHost : public CutterHost {
 public:
  RunCutterHost(SplitRunHost& host, int files, RunLedger* ledger) : host_(host), files_(files), ledger_(ledger) {}
  void setFile(int index1) {
    // The deck before takes no more names, whatever became of it.
    if (ledger_ && index1 > 1) ledger_->settled(index1 - 2);
    index_ = index1;
  }
  std::string claimPieces(const std::string& sourcePath, const std::vector<std::string>& pieces) override {
    return ledger_ ? ledger_->claim(index_ - 1, sourcePath, pieces) : std::string();
  }

  void showErrorMessage(const std::string& title, const std::string& text) override {
    host_.showErrorMessage(title, text);
  }
  void setBusyPointer() override { host_.setBusyPointer(); }
  void bringToFront() override { host_.bringToFront(); }
  bool waitForSource(const std::string& path) override { return host_.waitForSource(path); }
  void pieceSaved(const std::string& path) override { host_.pieceSaved(path); }
  void slideTaken(int taken, int count) override {
    host_.slideTaken(taken, count);
    if (files_ <= 0 || count <= 0) return;
    double done = (index_ - 1 + std::min(1.0, static_cast<double>(taken) / count)) / files_;
    host_.setProgress(static_cast<int>(done * kProgressMaximum));
  }

 private:
  SplitRunHost& host_;
  int files_;
  RunLedger* ledger_;
  int index_ = 1;
};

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

bool SplitRunHost::presentationEditorRunning() { return IsPowerPointRunning(); }

const std::vector<std::string>& SplitFrequencyEntries() {
  static const std::vector<std::string> entries = {
      " Split every 1 slide",   " Split every 2 slides",  " Split every 3 slides",   " Split every 4 slides",
      " Split every 5 slides",  " Split every 10 slides", " Split every 15 slides",  " Split every 20 slides",
      " Split every 25 slides", " Split every 30 slides", " Split every 35 slides",  " Split every 40 slides",
      " Split every 45 slides", " Split every 50 slides", " Split every 100 slides", " Custom"};
  return entries;
}

bool IsPowerPointRunning() {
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

void SplitListedFiles(SplitRunHost& host) {
  Trap trap(host, tags::kPushButton2);
  int count = 0;
  // [100] An unreadable count counts as passed: the run goes on.
  const bool any = trap.test(
      100, [&] { return (count = host.itemCount()) > 0; }, true);
  Services& services = host.services();
  auto tell = [&](const QString& text) {
    services.messageBox(text, Services::Buttons::Ok, Services::Icon::None, kApplicationTitle);
  };
  if (!any) {
    trap.run(150, [&] { tell(QStringLiteral("No files added.")); });
    return;
  }
  bool cancel = false;
  trap.run(102, [&] { cancel = CancelForOpenPowerPoint(host); });
  if (cancel) return;

  int bound = 0;
  trap.run(112, [&] { bound = host.itemCount(); });
  // Within the run no piece replaces a piece the run wrote or a listed
  // deck. The list is read here as the loop below reads it, row by row; a
  // row that cannot be read is reported there.
  std::vector<std::string> listed;
  for (int index = 1; index <= bound; ++index) {
    try {
      listed.push_back(host.itemText(index));
    } catch (...) {
      listed.emplace_back();
    }
  }
  std::optional<RunLedger> ledger;
  trap.run(112, [&] { ledger.emplace(listed); });
  RunCutterHost cutterHost(host, bound, ledger ? &*ledger : nullptr);
  std::string intervalText;
  std::int32_t interval = 0;
  for (int index = 1; index <= bound; ++index) {
    cutterHost.setFile(index);
    trap.run(114, [&] { host.setBusyPointer(); });
    std::string source;
    trap.run(116, [&] { source = host.itemText(index); });
    const bool custom = trap.test(
        128, [&] { return host.comboText().find(" Custom") != std::string::npos; }, true);
    if (custom) {
      for (;;) {
        if (trap.test(
                130, [&] { return IsNumericText(intervalText); }, true))
          break;
        trap.run(132, [&] {
          intervalText =
              services.inputBox(QStringLiteral("Enter every x page:"), kApplicationTitle, QStringLiteral("10"))
                  .value_or(QString())
                  .toStdString();
        });
      }
    } else {
      trap.run(134, [&] {
        const std::string combo = host.comboText();
        intervalText = combo.size() >= 14 ? combo.substr(13) : std::string();
      });
      trap.run(136, [&] { intervalText = intervalText.substr(0, intervalText.find(' ')); });
    }
    trap.run(138, [&] { interval = ToWholeNumber(intervalText); });
    trap.run(138, [&] { CutFileByInterval(source, interval, host.outputFolderText() + "/", cutterHost); });
  }
  trap.run(144, [&] { host.setProgress(0); });
  trap.run(146, [&] { host.setDefaultPointer(); });
  trap.run(148, [&] { tell(QStringLiteral("Done.")); });
}

}  // namespace orvanta
