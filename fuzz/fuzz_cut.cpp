// libFuzzer target: any byte string, offered to the cutter as a presentation
// file. The cutter must report damage through its host and return; a crash,
// a sanitizer report, a hang or runaway memory is a finding.

#include <unistd.h>

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cutter.h"
#include "fuzz_common.h"

using orvanta::fuzz::FuzzHost;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  orvanta::fuzz::initialize(argc, argv, "orvanta-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  const fs::path work = fs::path(orvanta::fuzz::workFolder()) / "run";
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
