// libFuzzer target for the XML inside a package: the input is split at
// "\n====\n" into a slide, that slide's relationships and the presentation
// part, which go into an otherwise valid deck. Zip checksums then no longer
// stand between the mutations and the engine's XML handling.

#include <cstddef>
#include <cstdint>
#include <string>

#include "deck_builder.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  orvanta::fuzz::initialize(argc, argv, "orvanta-fuzz-xml");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = orvanta::fuzz::splitInput(data, size);
  orvanta::testing::TestDeck deck = orvanta::testing::plainDeck(3);
  deck.slides[1].background = "<p:bgPr><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:effectLst/></p:bgPr>";
  if (!parts[0].empty()) deck.extraEntries["ppt/slides/slide2.xml"] = parts[0];
  if (!parts[1].empty()) deck.extraEntries["ppt/slides/_rels/slide2.xml.rels"] = parts[1];
  if (!parts[2].empty()) deck.extraEntries["ppt/presentation.xml"] = parts[2];
  orvanta::fuzz::cutInWorkFolder([&](const std::string& src) { orvanta::testing::writeDeck(deck, src); });
  return 0;
}
