// Real 97-2003 and OpenDocument decks through the installed LibreOffice:
// pieces in the source's format that LibreOffice opens again, with the
// right slides in the right pieces. Skipped where LibreOffice is missing.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cut_plan.h"
#include "cutter.h"
#include "deck_builder.h"
#include "error_trap.h"
#include "office_conversion.h"
#include "office_process.h"
#include "opc_package.h"
#include "package_checks.h"
#include "recording_host.h"
#include "xml_util.h"

namespace fs = std::filesystem;
using namespace orvanta;
using namespace orvanta::testing;

namespace {

std::string corpus(const std::string& rel) { return std::string(ORVANTA_CORPUS_DIR) + "/" + rel; }

#define REQUIRE_LIBREOFFICE()                                                                \
  if (FindOfficeProgram().empty()) {                                                         \
    GTEST_SKIP() << "LibreOffice (soffice) is not on the PATH; scripts/test.sh installs it " \
                    "(libreoffice-impress)";                                                 \
  }                                                                                          \
  static_assert(true)

// LibreOffice's own plain conversion, all files in one run, with a profile
// of the test's own.
void convert(const std::vector<std::string>& files, const std::string& target, const std::string& outdir) {
  TempDir profile;
  OfficeRun run;
  run.program = FindOfficeProgram();
  run.profileFolder = profile.file("profile");
  run.logFile = profile.file("log");
  run.args = {"--convert-to", target, "--outdir", outdir};
  run.args.insert(run.args.end(), files.begin(), files.end());
  run.timeLimit = std::chrono::minutes(5);
  RunOffice(run);
}

std::string converted(const std::string& outdir, const std::string& file, const std::string& extension) {
  return outdir + "/" + fs::path(file).stem().string() + "." + extension;
}

// The text each slide shows, in slide order; fields (slide numbers, dates)
// are left out, as they rightly change with the slide's place.
std::vector<std::string> slideTexts(const std::string& pptx) {
  auto pkg = opc::Package::open(pptx);
  std::string main;
  for (const auto& r : pkg->relationships("")) {
    if (r.type == opc::reltype::kOfficeDocument) main = r.resolved;
  }
  pugi::xml_document doc;
  xml::parse(doc, pkg->readXml(main), main);
  std::vector<std::string> texts;
  xml::walk(doc, [&](pugi::xml_node n) {
    if (xml::localName(n) != "sldId") return true;
    const opc::Relationship* rel = pkg->relationship(main, xml::attribute(n, opc::ns::kRelationships, "id").value());
    if (!rel) throw Failure("no slide behind " + std::string(n.attribute("r:id").value()));
    pugi::xml_document slide;
    xml::parse(slide, pkg->readXml(rel->resolved), rel->resolved);
    std::string text;
    xml::walk(slide, [&](pugi::xml_node e) {
      if (xml::localName(e) == "fld") return false;
      if (xml::localName(e) == "t") text += std::string(e.text().get()) + "|";
      return true;
    });
    texts.push_back(text);
    return false;
  });
  return texts;
}

// Cuts `source` every `interval` slides and checks, through LibreOffice's
// conversion of source and pieces alike, that piece k shows the source's
// slides k*interval+1 ... in order.
void expectPiecesShowTheSourceSlides(const std::string& source, const std::string& outdir, int interval,
                                     const std::string& extension, SourceKind pieceKind) {
  RecordingHost host;
  CutFileByInterval(source, interval, outdir + "/", host);
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  const std::vector<std::string> pieces = sortedNamesIn(outdir);
  ASSERT_FALSE(pieces.empty());
  ASSERT_EQ(host.saved.size(), pieces.size());

  TempDir back;
  std::vector<std::string> files = {source};
  const std::string stem = fs::path(source).stem().string();
  for (size_t i = 0; i < pieces.size(); ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "-%04zu.", i + 1);
    EXPECT_EQ(pieces[i], stem + name + extension);
    EXPECT_EQ(RecogniseSource(outdir + "/" + pieces[i]), pieceKind) << pieces[i];
    files.push_back(outdir + "/" + pieces[i]);
  }
  convert(files, "pptx", back.path());
  const std::vector<std::string> all = slideTexts(converted(back.path(), source, "pptx"));
  ASSERT_TRUE(std::any_of(all.begin(), all.end(), [](const std::string& t) { return !t.empty(); }))
      << "slides without text would prove nothing";
  const size_t expectedPieces = (all.size() + static_cast<size_t>(interval) - 1) / static_cast<size_t>(interval);
  ASSERT_EQ(pieces.size(), expectedPieces);
  size_t next = 0;
  for (const std::string& piece : pieces) {
    SCOPED_TRACE(piece);
    const std::string reopened = converted(back.path(), piece, "pptx");
    ASSERT_TRUE(fs::exists(reopened)) << "LibreOffice does not open " << piece;
    const std::vector<std::string> texts = slideTexts(reopened);
    EXPECT_EQ(texts.size(), std::min(static_cast<size_t>(interval), all.size() - next));
    for (size_t i = 0; i < texts.size() && next + i < all.size(); ++i) {
      EXPECT_EQ(texts[i], all[next + i]) << "slide " << i + 1;
    }
    next += texts.size();
  }
  EXPECT_EQ(next, all.size());
}

TEST(LegacyDecks, aRealPowerPoint97DeckIsCutIntoPowerPoint97PiecesWithTheRightSlides) {
  REQUIRE_LIBREOFFICE();
  // 33 slides, with slide jumps that LibreOffice loses on the way.
  TempDir out;
  expectPiecesShowTheSourceSlides(corpus("legacy/42486.ppt"), out.path(), 3, "ppt", SourceKind::PowerPoint97);
}

TEST(LegacyDecks, anOpenDocumentDeckIsCutIntoOpenDocumentPieces) {
  REQUIRE_LIBREOFFICE();
  TempDir dir;
  writeDeck(plainDeck(7), dir.file("Talk.pptx"));
  fs::create_directories(dir.file("odp"));
  convert({dir.file("Talk.pptx")}, "odp", dir.file("odp"));
  const std::string odp = dir.file("odp/Talk.odp");
  ASSERT_EQ(RecogniseSource(odp), SourceKind::OpenDocument);
  fs::create_directories(dir.file("out"));
  expectPiecesShowTheSourceSlides(odp, dir.file("out"), 3, "odp", SourceKind::OpenDocument);
}

TEST(LegacyDecks, piecesKeptInOfficeOpenXmlAreValidPackagesOfTheSourceSlides) {
  REQUIRE_LIBREOFFICE();
  class XmlHost : public RecordingHost {
   public:
    PieceFormat pieceFormat() const override { return PieceFormat::OfficeOpenXml; }
  } host;
  TempDir out;
  const std::string source = corpus("legacy/SampleShow.ppt");
  CutFileByInterval(source, 1, out.path() + "/", host);
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  ASSERT_EQ(sortedNamesIn(out.path()), (std::vector<std::string>{"SampleShow-0001.pptx", "SampleShow-0002.pptx"}));

  TempDir whole;
  convert({source}, "pptx", whole.path());
  const std::vector<std::string> all = slideTexts(converted(whole.path(), source, "pptx"));
  ASSERT_EQ(all.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const std::string piece = out.path() + "/" + sortedNamesIn(out.path())[i];
    for (const auto& p : checkPackage(piece)) ADD_FAILURE() << piece << ": " << p;
    EXPECT_EQ(slideTexts(piece), std::vector<std::string>{all[i]});
  }
}

// A dry run reads the deck as the cut does and names the pieces the cut
// would write, in either format; it writes nothing beside them.
TEST(LegacyDecks, aDryRunPlansThePiecesOfAConvertedDeckUnderTheirFinalNames) {
  REQUIRE_LIBREOFFICE();
  TempDir out;
  const std::string source = corpus("legacy/SampleShow.ppt");
  for (const auto& [format, extension] :
       {std::pair{PieceFormat::Same, ".ppt"}, std::pair{PieceFormat::OfficeOpenXml, ".pptx"}}) {
    SCOPED_TRACE(extension);
    const CutPlan plan = PlanFileCut(source, CutRequest::Every(1), out.path() + "/", format);
    EXPECT_EQ(plan.slideCount, 2);
    ASSERT_EQ(plan.pieces.size(), 2u);
    EXPECT_EQ(plan.pieces[0].path, out.file(std::string("SampleShow-0001") + extension));
    EXPECT_EQ(plan.pieces[1].path, out.file(std::string("SampleShow-0002") + extension));
  }
  EXPECT_TRUE(sortedNamesIn(out.path()).empty());
}

TEST(LegacyDecks, filesThatCannotBeCutAreRefusedInClearWords) {
  REQUIRE_LIBREOFFICE();
  struct Case {
    const char* file;
    const char* words;
  };
  // pictures.ppt is a real deck that LibreOffice 7.4 cannot read.
  for (const Case& c : {Case{"legacy/pictures.ppt", "LibreOffice could not convert this file"},
                        Case{"legacy/Password_Protected-hello.ppt", "protected with a password"}}) {
    SCOPED_TRACE(c.file);
    TempDir out;
    RecordingHost host;
    CutFileByInterval(corpus(c.file), 3, out.path() + "/", host);
    ASSERT_EQ(host.steps(), std::vector<int>{116}) << host.allMessages();
    EXPECT_NE(host.messages[0].find(c.words), std::string::npos) << host.messages[0];
    EXPECT_TRUE(sortedNamesIn(out.path()).empty());
  }
}

}  // namespace
