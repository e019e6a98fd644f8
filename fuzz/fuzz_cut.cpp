// libFuzzer target: any byte string, offered to the cutter as a presentation
// file. The cutter must report damage through its host and return; a crash,
// a sanitizer report, a hang or runaway memory is a finding.

#include "split/cutter.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class FuzzHost : public orvanta::CutterHost {
 public:
  void showErrorMessage(const std::string&, const std::string&) override { ++failures; }
  // The input file always exists; should it vanish anyway, waiting would
  // hang the fuzzer.
  bool waitForSource(const std::string&) override { return false; }
  int failures = 0;
};

std::string g_dir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The command line runs the cutter inside a Qt application (image format
  // plugins are found through it); do the same here.
  static QCoreApplication app(*argc, *argv);
  std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  g_dir = pattern;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  const fs::path work = fs::path(g_dir) / "run";
  const fs::path out = work / "out";
  std::error_code ec;
  fs::remove_all(work, ec);
  fs::create_directories(out, ec);
  if (ec) std::abort();

  const std::string source = (work / "input.pptx").string();
  if (FILE* f = std::fopen(source.c_str(), "wb")) {
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
  } else {
    std::abort();
  }

  FuzzHost host;
  orvanta::CutFileByInterval(source, 2, out.string() + "/", host);

  fs::remove_all(work, ec);
  return 0;
}
