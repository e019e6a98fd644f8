#pragma once
// A cutter host that records what the user would have seen.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cutter.h"

namespace orvanta::testing {

class RecordingHost : public CutterHost {
 public:
  void showErrorMessage(const std::string& title, const std::string& text) override {
    titles.push_back(title);
    messages.push_back(text);
  }
  bool waitForSource(const std::string& path) override {
    ++waits;
    return onWait ? onWait(path) : false;
  }
  void setBusyPointer() override { ++busyCalls; }
  void bringToFront() override { ++frontCalls; }
  void slideTaken(int taken, int count) override { progress.emplace_back(taken, count); }
  void plannedPieceSaved(const PlannedPiece& piece) override {
    saved.push_back(piece.path);
    savedSlides.push_back(piece.slides);
  }
  void warning(const std::string& text) override { warnings.push_back(text); }

  // Step numbers of the reported failures, read off "at line N".
  std::vector<int> steps() const {
    std::vector<int> out;
    for (const auto& m : messages) {
      auto at = m.find("at line ");
      out.push_back(at == std::string::npos ? -1 : std::stoi(m.substr(at + 8)));
    }
    return out;
  }
  std::string allMessages() const {
    std::string s;
    for (const auto& m : messages) s += m + "\n---\n";
    return s;
  }

  std::vector<std::string> titles, messages, saved, warnings;
  std::vector<std::vector<std::int32_t>> savedSlides;  // of each saved piece, as `saved` names them
  std::vector<std::pair<int, int>> progress;
  int waits = 0, busyCalls = 0, frontCalls = 0;
  std::function<bool(const std::string&)> onWait;
};

// Pieces written in the foreground or on writer threads for as long as
// it lives; the setting before it comes back after it.
class ScopedPieceWriting {
 public:
  explicit ScopedPieceWriting(bool background) : before_(BackgroundPieceWriting()) {
    SetBackgroundPieceWriting(background);
  }
  ~ScopedPieceWriting() { SetBackgroundPieceWriting(before_); }
  ScopedPieceWriting(const ScopedPieceWriting&) = delete;
  ScopedPieceWriting& operator=(const ScopedPieceWriting&) = delete;

 private:
  bool before_;
};

// "Foreground" and "Background", for tests run both ways.
inline std::string PieceWritingName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Background" : "Foreground";
}

// The names of what a folder holds, sorted.
std::vector<std::string> sortedNamesIn(const std::string& folder);

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace orvanta::testing
