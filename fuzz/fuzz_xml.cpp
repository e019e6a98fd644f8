// libFuzzer target for the XML inside a package: the input is split at
// "\n====\n" into a slide, that slide's relationships and the presentation
// part, which go into an otherwise valid deck. Zip checksums then no longer
// stand between the mutations and the engine's XML handling.

#include <unistd.h>

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cutter.h"
#include "deck_builder.h"
#include "fuzz_common.h"

using orvanta::fuzz::FuzzHost;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  orvanta::fuzz::initialize(argc, argv, "orvanta-fuzz-xml");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string parts[3];
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    size_t next = i < 2 ? input.find("\n====\n", at) : std::string::npos;
    parts[i] = input.substr(at, next == std::string::npos ? std::string::npos : next - at);
    if (next == std::string::npos) break;
    at = next + 6;
  }
  orvanta::testing::TestDeck deck = orvanta::testing::plainDeck(3);
  deck.slides[1].background = "<p:bgPr><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:effectLst/></p:bgPr>";
  if (!parts[0].empty()) deck.extraEntries["ppt/slides/slide2.xml"] = parts[0];
  if (!parts[1].empty()) deck.extraEntries["ppt/slides/_rels/slide2.xml.rels"] = parts[1];
  if (!parts[2].empty()) deck.extraEntries["ppt/presentation.xml"] = parts[2];
  const std::string src = orvanta::fuzz::workFolder() + "/in.pptx";
  const std::string out = orvanta::fuzz::workFolder() + "/out";
  fs::create_directories(out);
  orvanta::testing::writeDeck(deck, src);
  FuzzHost host;
  orvanta::CutFileByInterval(src, 2, out + "/", host);
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(out, ec)) fs::remove(e.path(), ec);
  return 0;
}
