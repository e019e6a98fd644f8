#pragma once
// What the fuzz targets share: a quiet cutter host and a private working
// folder that lives as long as the fuzzer; for those that build a deck
// around their input, the cutting of the input into parts and the cut itself.

#include <unistd.h>

#include <QCoreApplication>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "cutter.h"

namespace orvanta::fuzz {

class FuzzHost : public CutterHost {
 public:
  void showErrorMessage(const std::string&, const std::string&) override { ++failures; }
  // The input file always exists; should it vanish anyway, waiting would
  // hang the fuzzer.
  bool waitForSource(const std::string&) override { return false; }
  int failures = 0;
};

inline std::string& workFolder() {
  static std::string dir;
  return dir;
}

// The command line runs the cutter inside a Qt application (image format
// plugins are found through it); the fuzzers do the same, and make their
// working folder, removed at exit.
inline void initialize(int* argc, char*** argv, const char* name) {
  static QCoreApplication app(*argc, *argv);
  // A mutated 97-2003 or OpenDocument deck would be handed to LibreOffice,
  // another program whose seconds per run drown the fuzzer and whose faults
  // are not ours; without it on the PATH such a deck gets its plain refusal.
  setenv("PATH", "", 1);
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  workFolder() = pattern;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(workFolder(), ec);
  });
}

// The input split at "\n====\n" into up to three parts; a missing part
// stays empty.
inline std::array<std::string, 3> splitInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::array<std::string, 3> parts;
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    size_t next = i < 2 ? input.find("\n====\n", at) : std::string::npos;
    parts[i] = input.substr(at, next == std::string::npos ? std::string::npos : next - at);
    if (next == std::string::npos) break;
    at = next + 6;
  }
  return parts;
}

// Cuts the deck that `writeSource` writes into pieces of two slides, inside
// the working folder, and removes the pieces again for the next input.
inline void cutInWorkFolder(const std::function<void(const std::string& source)>& writeSource) {
  namespace fs = std::filesystem;
  const std::string src = workFolder() + "/in.pptx";
  const std::string out = workFolder() + "/out";
  fs::create_directories(out);
  writeSource(src);
  FuzzHost host;
  CutFileByInterval(src, 2, out + "/", host);
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(out, ec)) fs::remove(e.path(), ec);
}

}  // namespace orvanta::fuzz
