// libFuzzer target for the relationships of a package: the input is split at
// "\n====\n" into a slide's relationships part, the presentation part's and
// the package's own, which replace those of an otherwise valid deck. The
// slide refers to a picture, its notes, a hyperlink and another slide, so
// that mutated ids, types, targets and target modes all meet something.
// An empty piece of input keeps the deck's own part.

#include <cstddef>
#include <cstdint>
#include <string>

#include "deck_builder.h"
#include "fuzz_common.h"

namespace {

const orvanta::testing::TestDeck& baseDeck() {
  static const orvanta::testing::TestDeck deck = [] {
    const std::string rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    orvanta::testing::TestDeck d = orvanta::testing::plainDeck(4);
    orvanta::testing::TestSlide& s = d.slides[1];
    s.notes = true;
    s.extraShapes =
        "<p:pic><p:nvPicPr><p:cNvPr id=\"9\" name=\"P\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
        "<a:blip r:embed=\"rIdImg\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr/></p:pic>"
        "<p:sp><p:nvSpPr><p:cNvPr id=\"7\" name=\"Link\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/><p:txBody>"
        "<a:bodyPr/><a:p><a:r><a:rPr lang=\"en-US\"><a:hlinkClick r:id=\"rIdJ4\" "
        "action=\"ppaction://hlinksldjump\"/></a:rPr><a:t>four</a:t></a:r><a:r><a:rPr lang=\"en-US\">"
        "<a:hlinkClick r:id=\"rIdWeb\"/></a:rPr><a:t>web</a:t></a:r></a:p></p:txBody></p:sp>";
    s.extraRels = "<Relationship Id=\"rIdImg\" Type=\"" + rels +
                  "image\" Target=\"../media/image1.png\"/>"
                  "<Relationship Id=\"rIdJ4\" Type=\"" +
                  rels +
                  "slide\" Target=\"slide4.xml\"/>"
                  "<Relationship Id=\"rIdWeb\" Type=\"" +
                  rels + "hyperlink\" Target=\"https://example.com/a%20b\" TargetMode=\"External\"/>";
    s.background = "<p:bgPr><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill><a:effectLst/></p:bgPr>";
    d.extraEntries["ppt/media/image1.png"] = orvanta::testing::smallPng();
    return d;
  }();
  return deck;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  orvanta::fuzz::initialize(argc, argv, "orvanta-fuzz-rels");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = orvanta::fuzz::splitInput(data, size);
  orvanta::testing::TestDeck deck = baseDeck();
  if (!parts[0].empty()) deck.extraEntries["ppt/slides/_rels/slide2.xml.rels"] = parts[0];
  if (!parts[1].empty()) deck.extraEntries["ppt/_rels/presentation.xml.rels"] = parts[1];
  if (!parts[2].empty()) deck.extraEntries["_rels/.rels"] = parts[2];
  orvanta::fuzz::cutInWorkFolder([&](const std::string& src) { orvanta::testing::writeDeck(deck, src); });
  return 0;
}
