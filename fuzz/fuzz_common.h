#pragma once
// What both fuzz targets share: a quiet cutter host and a private working
// folder that lives as long as the fuzzer.

#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

}  // namespace orvanta::fuzz
