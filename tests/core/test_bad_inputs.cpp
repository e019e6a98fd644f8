// Damaged, hostile and foreign files: each gives a clear failure at the step
// that met it, never a crash, a hang or a write outside the output folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "application.h"
#include "cutter.h"
#include "deck_builder.h"
#include "opc_package.h"
#include "package_checks.h"
#include "recording_host.h"
#include "xml_util.h"

namespace fs = std::filesystem;
using namespace orvanta;
using namespace orvanta::testing;

namespace {

struct Outcome {
  std::vector<int> steps;
  std::string first;
  std::vector<std::string> outFiles;
};

// `first` is the first message without the deck's name, which every
// message starts with.
Outcome cut(const std::string& src, int interval = 2) {
  TempDir out;
  RecordingHost host;
  CutFileByInterval(src, interval, out.path() + "/", host);
  const std::string deckName = fs::path(src).filename().string() + ": ";
  for (const std::string& m : host.messages) EXPECT_EQ(m.rfind(deckName, 0), 0u) << m;
  Outcome o{host.steps(), host.messages.empty() ? std::string() : host.messages[0].substr(deckName.size()), {}};
  for (const auto& e : fs::directory_iterator(out.path())) o.outFiles.push_back(e.path().filename().string());
  return o;
}

std::string corpus(const std::string& rel) { return std::string(ORVANTA_CORPUS_DIR) + "/" + rel; }

TEST(BadInputs, foreignFilesAreNamedForWhatTheyAre) {
  TempDir dir;
  struct Case {
    std::string path;
    std::string start;
  };
  std::ofstream(dir.file("text.pptx")) << "hello";
  std::ofstream(dir.file("empty.pptx"));
  // An encrypted package: a compound file holding an EncryptedPackage stream.
  std::string cfb("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  cfb.resize(512, '\0');
  for (char c : std::string("EncryptedPackage")) {
    cfb.push_back(c);
    cfb.push_back('\0');
  }
  std::ofstream(dir.file("locked.pptx"), std::ios::binary) << cfb;
  writeRawZip(dir.file("plain.zip"), {{"readme.txt", "no package here"}});
  TestDeck word = plainDeck(1);
  word.mainContentType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
  writeDeck(word, dir.file("letter.pptx"));
  const std::vector<Case> cases = {
      // Other 97-2003 decks go through LibreOffice (test_office_conversion).
      {corpus("legacy/Password_Protected-hello.ppt"), "This presentation is protected with a password"},
      {dir.file("locked.pptx"), "This presentation is protected with a password"},
      {dir.file("text.pptx"), "This file is not a presentation"},
      {dir.file("empty.pptx"), "The file is empty"},
      {dir.file("plain.zip"), "This zip file is not a presentation package"},
      {dir.file("letter.pptx"), "This is a Word document, not a presentation"},
      {dir.path(), "This is a folder, not a presentation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Outcome o = cut(c.path);
    EXPECT_EQ(o.steps, std::vector<int>{116});
    EXPECT_EQ(o.first.rfind(c.start, 0), 0u) << o.first;
    EXPECT_TRUE(o.outFiles.empty());
  }
}

TEST(BadInputs, damagedZipsFromFuzzersAreReportedAsDamaged) {
  for (const auto& e : fs::directory_iterator(corpus("poi"))) {
    std::string name = e.path().filename().string();
    if (name.rfind("clusterfuzz-", 0) != 0) continue;
    SCOPED_TRACE(name);
    Outcome o = cut(e.path().string());
    ASSERT_FALSE(o.steps.empty());
    EXPECT_EQ(o.first.rfind("The presentation is damaged", 0), 0u) << o.first;
    EXPECT_TRUE(o.outFiles.empty());
  }
}

// A layout that no slide of a piece uses and that cannot stand in a piece
// (its relationships part is missing, so it names no master) is left out of
// the master's list with one warning; the slides are cut. A slide that uses
// such a layout still cannot be cut.
TEST(BadInputs, aLayoutNoSlideUsesCannotBlockTheCut) {
  TempDir out;
  RecordingHost host;
  CutFileByInterval(corpus("pptxlib/missing_rels_item.pptx"), 1, out.path() + "/", host);
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  EXPECT_EQ(host.warnings, std::vector<std::string>{"missing_rels_item.pptx: slide layout "
                                                    "/ppt/slideLayouts/slideLayout11.xml left out: it names no "
                                                    "slide master"});
  ASSERT_EQ(host.saved.size(), 1u);
  EXPECT_EQ(checkPackage(host.saved[0]), std::vector<std::string>{});
  auto piece = opc::Package::open(host.saved[0]);
  EXPECT_EQ(piece->find("/ppt/slideLayouts/slideLayout11.xml"), nullptr);
  const std::string master = piece->readXml("/ppt/slideMasters/slideMaster1.xml");
  size_t listed = 0;
  for (size_t at = master.find("<p:sldLayoutId "); at != std::string::npos;
       at = master.find("<p:sldLayoutId ", at + 1)) {
    ++listed;
  }
  EXPECT_EQ(listed, 10u);  // of the source's 11

  // Slide 1 uses layout 1, slide 2 layout 2, whose master relationship
  // is gone: the second slide's piece fails, the first is cut, and its
  // master lists layout 1 alone.
  TempDir dir;
  TestDeck deck = plainDeck(2);
  deck.extraEntries["ppt/slideLayouts/_rels/slideLayout2.xml.rels"] =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>";
  writeDeck(deck, dir.file("deck.pptx"));
  Outcome o = cut(dir.file("deck.pptx"), 1);
  ASSERT_FALSE(o.steps.empty());
  EXPECT_NE(o.first.find("/ppt/slideLayouts/slideLayout2.xml has no slide master"), std::string::npos) << o.first;
  EXPECT_EQ(o.outFiles, std::vector<std::string>{"deck-0001.pptx"});
}

// Notes pages cannot be written without their notes master and its theme;
// a deck that lacks either gives its slides without notes, with one
// warning for the whole cut.
TEST(BadInputs, aMissingNotesMasterOrItsThemeCostsOnlyTheNotes) {
  struct Case {
    const char* removed;
    const char* warning;
  };
  for (const Case& c : {Case{"ppt/notesMasters/notesMaster1.xml",
                             "deck.pptx: notes left out: missing part /ppt/notesMasters/notesMaster1.xml"},
                        Case{"ppt/theme/theme2.xml", "deck.pptx: notes left out: missing part /ppt/theme/theme2.xml"},
                        Case{"ppt/notesMasters/_rels/notesMaster1.xml.rels",
                             "deck.pptx: notes left out: the notes master /ppt/notesMasters/notesMaster1.xml names "
                             "no theme"}}) {
    SCOPED_TRACE(c.removed);
    TempDir dir, out;
    TestDeck deck = plainDeck(3);
    for (TestSlide& s : deck.slides) s.notes = true;
    deck.removeEntries.push_back(c.removed);
    writeDeck(deck, dir.file("deck.pptx"));
    RecordingHost host;
    CutFileByInterval(dir.file("deck.pptx"), 1, out.path() + "/", host);
    EXPECT_TRUE(host.messages.empty()) << host.allMessages();
    EXPECT_EQ(host.warnings, std::vector<std::string>{c.warning});
    ASSERT_EQ(host.saved.size(), 3u);
    for (size_t i = 0; i < host.saved.size(); ++i) {
      const std::string& piece = host.saved[i];
      EXPECT_EQ(checkPackage(piece), std::vector<std::string>{}) << piece;
      auto pkg = opc::Package::open(piece);
      for (const opc::PartInfo& part : pkg->parts()) {
        EXPECT_EQ(part.name.find("/ppt/notes"), std::string::npos) << piece << ": " << part.name;
      }
      EXPECT_EQ(pkg->readXml("/ppt/presentation.xml").find("notesMasterId"), std::string::npos) << piece;
      EXPECT_NE(pkg->readXml("/docProps/app.xml").find("<Notes>0</Notes>"), std::string::npos) << piece;
      EXPECT_NE(pkg->readXml("/ppt/slides/slide1.xml").find("Slide " + std::to_string(i + 1)), std::string::npos);
    }
  }
}

TEST(BadInputs, truncatedPackagesFailAtOpening) {
  TempDir dir;
  writeDeck(plainDeck(3), dir.file("whole.pptx"));
  std::string bytes = readFile(dir.file("whole.pptx"));
  for (size_t keep : {bytes.size() / 2, bytes.size() - 30, size_t{100}}) {
    std::ofstream(dir.file("cut.pptx"), std::ios::binary | std::ios::trunc) << bytes.substr(0, keep);
    Outcome o = cut(dir.file("cut.pptx"));
    EXPECT_EQ(o.steps, std::vector<int>{116}) << keep;
    EXPECT_EQ(o.first.rfind("The presentation is damaged", 0), 0u) << o.first;
  }
}

TEST(BadInputs, hostileEntryNamesAreRefused) {
  TempDir dir;
  for (const std::string& evil :
       {std::string("../evil.xml"), std::string("/abs.xml"), std::string("ppt\\slides\\x.xml"),
        std::string("ppt//x.xml"), std::string("PPT/presentation.xml")}) {
    SCOPED_TRACE(evil);
    TestDeck deck = plainDeck(1);
    deck.extraEntries[evil] = "<x/>";
    writeDeck(deck, dir.file("evil.pptx"));
    Outcome o = cut(dir.file("evil.pptx"));
    EXPECT_EQ(o.steps, std::vector<int>{116});
    EXPECT_EQ(o.first.rfind("The presentation is damaged", 0), 0u) << o.first;
  }
  EXPECT_FALSE(fs::exists(fs::path(dir.path()).parent_path() / "evil.xml"));
}

// Targets leaving the package cost only themselves (test_package_reading);
// a piece cannot do without a master, so a layout naming a missing one, or
// one outside the package, fails the piece.
TEST(BadInputs, aLayoutWhoseMasterIsMissingOrOutsideThePackageFailsThePiece) {
  TempDir dir;
  TestDeck missing = plainDeck(1);
  missing.extraEntries["ppt/slideLayouts/_rels/slideLayout1.xml.rels"] =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
      "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster\" "
      "Target=\"../slideMasters/nothing.xml\"/></Relationships>";
  writeDeck(missing, dir.file("missing.pptx"));
  Outcome o = cut(dir.file("missing.pptx"));
  ASSERT_FALSE(o.steps.empty());
  EXPECT_NE(o.first.find("missing part /ppt/slideMasters/nothing.xml"), std::string::npos) << o.first;
  EXPECT_TRUE(o.outFiles.empty());

  TestDeck outside = plainDeck(1);
  outside.extraEntries["ppt/slideLayouts/_rels/slideLayout1.xml.rels"] =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
      "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster\" "
      "Target=\"../../../slideMasters/slideMaster1.xml\"/></Relationships>";
  writeDeck(outside, dir.file("outside.pptx"));
  o = cut(dir.file("outside.pptx"));
  ASSERT_FALSE(o.steps.empty());
  EXPECT_NE(o.first.find("part outside the package ../../../slideMasters/slideMaster1.xml"), std::string::npos)
      << o.first;
  EXPECT_TRUE(o.outFiles.empty());
}

// Without its main part or a listed slide nothing sensible is left to cut:
// a target that leaves the package there is refused at opening, saying so.
TEST(BadInputs, aMainPartOrListedSlideOutsideThePackageIsRefusedAtOpening) {
  TempDir dir;
  const std::string relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  TestDeck main = plainDeck(2);
  main.extraEntries["_rels/.rels"] =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
      "Id=\"rId1\" Type=\"" +
      relNs + "officeDocument\" Target=\"../../etc/presentation.xml\"/></Relationships>";
  writeDeck(main, dir.file("main.pptx"));
  Outcome o = cut(dir.file("main.pptx"));
  EXPECT_EQ(o.steps, std::vector<int>{116});
  EXPECT_EQ(o.first.substr(0, o.first.find('\r')),
            "The presentation is damaged: its main part is named by an unusable target (part outside the package "
            "../../etc/presentation.xml)");
  EXPECT_TRUE(o.outFiles.empty());

  TestDeck slide = plainDeck(2);
  auto rel = [&](const std::string& id, const std::string& type, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + relNs + type + "\" Target=\"" + target + "\"/>";
  };
  slide.extraEntries["ppt/_rels/presentation.xml.rels"] =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
      rel("rId1", "slideMaster", "slideMasters/slideMaster1.xml") + rel("rId2", "theme", "theme/theme1.xml") +
      rel("rId3", "notesMaster", "notesMasters/notesMaster1.xml") + rel("rIdS1", "slide", "slides/slide1.xml") +
      rel("rIdS2", "slide", "../../../slides/slide2.xml") + "</Relationships>";
  writeDeck(slide, dir.file("slide.pptx"));
  o = cut(dir.file("slide.pptx"));
  EXPECT_EQ(o.steps, std::vector<int>{116});
  EXPECT_EQ(o.first.substr(0, o.first.find('\r')),
            "The presentation is damaged: its slide list names a part outside the package ../../../slides/slide2.xml");
  EXPECT_TRUE(o.outFiles.empty());
}

// A part the piece must change (to drop a reference to a missing part) and
// cannot read fails that piece, naming the part; a part it passes on
// unchanged is copied as it is, whatever it holds.
TEST(BadInputs, anUnreadablePartFailsOnlyAPieceThatMustChangeIt) {
  TempDir dir;
  TestDeck deck = plainDeck(2);
  deck.slides[0].notes = deck.slides[1].notes = true;
  const std::string broken = "<p:notes xmlns:p=\"urn:broken\"><unclosed>";
  deck.extraEntries["ppt/notesSlides/notesSlide1.xml"] = broken;
  deck.extraEntries["ppt/notesSlides/notesSlide2.xml"] = broken;
  deck.extraEntries["ppt/notesSlides/_rels/notesSlide1.xml.rels"] =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "notesMaster\" Target=\"../notesMasters/notesMaster1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide\" "
      "Target=\"../slides/slide1.xml\"/>"
      "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
      "Target=\"../media/none.png\"/></Relationships>";
  writeDeck(deck, dir.file("notes.pptx"));
  TempDir out;
  RecordingHost host;
  CutFileByInterval(dir.file("notes.pptx"), 1, out.path() + "/", host);
  EXPECT_EQ(host.steps(), std::vector<int>{216});
  ASSERT_FALSE(host.messages.empty());
  EXPECT_NE(host.messages[0].find("the part /ppt/notesSlides/notesSlide1.xml is not well-formed XML"),
            std::string::npos)
      << host.messages[0];
  ASSERT_EQ(host.saved.size(), 1u);
  EXPECT_EQ(opc::Package::open(host.saved[0])->readXml("/ppt/notesSlides/notesSlide2.xml"), broken);
}

TEST(BadInputs, malformedAndDeeplyNestedXmlFailCleanly) {
  TempDir dir;
  TestDeck broken = plainDeck(1);
  broken.extraEntries["ppt/slides/slide1.xml"] = "<p:sld xmlns:p=\"x\"><unclosed>";
  writeDeck(broken, dir.file("broken.pptx"));
  Outcome o = cut(dir.file("broken.pptx"));
  ASSERT_FALSE(o.steps.empty());
  EXPECT_NE(o.first.find("is not well-formed XML"), std::string::npos) << o.first;

  TestDeck deep = plainDeck(1);
  std::string nest;
  for (int i = 0; i < 100000; ++i) nest += "<a:x>";
  for (int i = 0; i < 100000; ++i) nest += "</a:x>";
  deep.slides[0].extraShapes =
      "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"d\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>" + nest + "</p:sp>";
  writeDeck(deep, dir.file("deep.pptx"));
  o = cut(dir.file("deep.pptx"));  // must not overflow the stack
  if (!o.steps.empty()) {
    EXPECT_NE(o.first.find("nested too deeply"), std::string::npos) << o.first;
  }
}

// A slide the cutter cannot read as other readers read it is never written
// into a piece as if it were sound: one whose content would come from
// entities of a document type (expanded a billion-fold by some readers, not
// at all by others), one referring to an entity nobody declared, one
// without content.
TEST(BadInputs, slidesThatCannotBeReadAreNotWrittenAsSound) {
  TempDir dir, out;
  const std::string ns =
      " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
      " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
      " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
  const std::string tree =
      "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>";
  std::string entities = "<!DOCTYPE p:sld [<!ENTITY lol \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    std::string prev = i == 1 ? "&lol;" : "&lol" + std::to_string(i - 1) + ";";
    std::string ten;
    for (int k = 0; k < 10; ++k) ten += prev;
    entities += "<!ENTITY lol" + std::to_string(i) + " \"" + ten + "\">";
  }
  entities += "<!ENTITY body \"<p:cSld>" + tree + "</p:spTree></p:cSld>\">]>";
  TestDeck deck = plainDeck(4);
  deck.extraEntries["ppt/slides/slide2.xml"] = "<?xml version=\"1.0\"?>" + entities + "<p:sld" + ns + ">&body;</p:sld>";
  deck.extraEntries["ppt/slides/slide3.xml"] =
      "<p:sld" + ns + "><p:cSld>" + tree + "<p:sp><p:txBody><a:p><a:r><a:t>&nbsp;</a:t></a:r></a:p></p:txBody></p:sp>" +
      "</p:spTree></p:cSld></p:sld>";
  deck.extraEntries["ppt/slides/slide4.xml"] =
      "<p:sld" + ns + "><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
  writeDeck(deck, dir.file("unreadable.pptx"));
  RecordingHost host;
  CutFileByInterval(dir.file("unreadable.pptx"), 0, out.path() + "/", host);
  const std::string all = host.allMessages();
  EXPECT_NE(all.find("the part /ppt/slides/slide2.xml declares a document type"), std::string::npos) << all;
  EXPECT_NE(all.find("the part /ppt/slides/slide3.xml is not well-formed XML (a reference to the undeclared entity "
                     "&nbsp;"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("the slide /ppt/slides/slide4.xml has no content element"), std::string::npos) << all;
  ASSERT_EQ(host.saved.size(), 1u);
  EXPECT_EQ(summarize(host.saved[0]).slides, 1);
  EXPECT_EQ(compareSlide(dir.file("unreadable.pptx"), 1, host.saved[0], 1), std::vector<std::string>{});
  EXPECT_EQ(checkPackage(host.saved[0]), std::vector<std::string>{});
}

TEST(BadInputs, aPartThatInflatesBeyondTheLimitIsRefused) {
  TempDir dir;
  // The same guard as for gigabytes, at a lower limit so the test stays fast.
  opc::Limits saved = opc::defaultLimits();
  opc::defaultLimits().maxXmlPartBytes = 8u << 20;
  TestDeck bomb = plainDeck(1);
  std::string huge = "<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><!--";
  huge.append(size_t{20} << 20, ' ');
  huge += "--></p:sld>";
  bomb.extraEntries["ppt/slides/slide1.xml"] = std::move(huge);
  writeDeck(bomb, dir.file("bomb.pptx"));
  EXPECT_LT(fs::file_size(dir.file("bomb.pptx")), size_t{1} << 20);
  Outcome o = cut(dir.file("bomb.pptx"));
  opc::defaultLimits() = saved;
  ASSERT_FALSE(o.steps.empty());
  EXPECT_EQ(o.steps.front(), 140);  // the paste is the first to read the slide
  EXPECT_NE(o.first.find("inflates to more than"), std::string::npos) << o.first;
}

// References are told by the namespace their prefix is bound to, wherever
// the binding stands: after thousands of attributes on the same element, or
// rebound on an element in between.
TEST(BadInputs, prefixesDeclaredAfterThousandsOfAttributesStillResolve) {
  TempDir dir, out;
  const std::string relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  std::string gone, other;
  for (int i = 0; i < 4000; ++i) {
    gone += " q:a" + std::to_string(i) + "=\"rIdGone" + std::to_string(i) + "\"";
    other += " z:a" + std::to_string(i) + "=\"rIdGone" + std::to_string(i) + "\"";
  }
  TestDeck deck = plainDeck(1);
  deck.extraEntries["ppt/media/image1.png"] = smallPng();
  deck.slides[0].extraRels = "<Relationship Id=\"rIdP\" Type=\"" + relNs + "/image\" Target=\"../media/image1.png\"/>";
  deck.slides[0].extraShapes =
      "<p:sp><p:nvSpPr><p:cNvPr id=\"5\" name=\"s\"><a:extLst><a:ext uri=\"{9A3B1E2C-0000-4000-8000-00000000000A}\">"
      "<x:dangling" +
      gone + " xmlns:x=\"urn:example:x\" xmlns:q=\"" + relNs + "\"/><x:kept q:embed=\"rIdP\"" + other +
      " xmlns:x=\"urn:example:x\" xmlns:z=\"urn:example:z\" xmlns:q=\"" + relNs +
      "\"/><x:scope xmlns:x=\"urn:example:x\" xmlns:q=\"" + relNs +
      "\"><x:outer xmlns:q=\"urn:example:q\"><x:inner q:id=\"rIdGone\"/></x:outer><x:after q:id=\"rIdGone\"/>"
      "</x:scope></a:ext></a:extLst></p:cNvPr><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>";
  writeDeck(deck, dir.file("prefixes.pptx"));
  RecordingHost host;
  CutFileByInterval(dir.file("prefixes.pptx"), 1, out.path() + "/", host);
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  ASSERT_EQ(host.saved.size(), 1u);
  EXPECT_EQ(checkPackage(host.saved[0]), std::vector<std::string>{});
  const std::string slide = opc::Package::open(host.saved[0])->readXml("/ppt/slides/slide1.xml");
  EXPECT_EQ(slide.find("<x:dangling"), std::string::npos);
  EXPECT_NE(slide.find("<x:kept q:embed=\"rIdP\""), std::string::npos);
  EXPECT_NE(slide.find("<x:inner"), std::string::npos);
  EXPECT_EQ(slide.find("<x:after"), std::string::npos);
}

// [Content_Types].xml and relationships parts are stored as zip entries
// but are no parts: a relationship that names one is left out like one
// naming a missing part, and the piece keeps the package parts it makes.
TEST(BadInputs, relationshipsTargetingThePackagesOwnPartsAreLeftOut) {
  TempDir dir, out;
  const std::string relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  auto rel = [&](const std::string& id, const std::string& type, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + relNs + type + "\" Target=\"" + target + "\"/>";
  };
  TestDeck deck = plainDeck(2);
  deck.slides[0].extraRels = rel("rIdA", "image", "_rels/slide1.xml.rels") +
                             rel("rIdB", "image", "/[Content_Types].xml") + rel("rIdC", "image", "../../_rels/.rels");
  deck.slides[0].extraShapes =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"Picture\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
      "<p:blipFill><a:blip r:embed=\"rIdA\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr/></p:pic>";
  deck.extraEntries["_rels/.rels"] =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
      rel("rId1", "officeDocument", "ppt/presentation.xml") + rel("rId2", "extended-properties", "docProps/app.xml") +
      rel("rId3", "custom-properties", "ppt/slides/_rels/slide2.xml.rels") + "</Relationships>";
  deck.removeEntries.push_back("docProps/core.xml");
  writeDeck(deck, dir.file("self.pptx"));
  RecordingHost host;
  CutFileByInterval(dir.file("self.pptx"), 1, out.path() + "/", host);
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  ASSERT_EQ(host.saved.size(), 2u);
  for (const auto& p : host.saved) EXPECT_EQ(checkPackage(p), std::vector<std::string>{}) << p;
  EXPECT_EQ(host.warnings, (std::vector<std::string>{
                               "self.pptx: slide 1: missing part /ppt/slides/_rels/slide1.xml.rels",
                               "self.pptx: slide 1: missing part /[Content_Types].xml",
                               "self.pptx: slide 1: missing part /_rels/.rels",
                               "self.pptx: missing part /ppt/slides/_rels/slide2.xml.rels (named by the package)",
                           }));
}

// What the scan before each parse refuses, wherever it hides: references
// to undeclared entities in text and in either kind of quoted value (past a
// quoted '>' or the other quote), a document type; and what it passes over:
// markup inside comments and character data, declared and numeric
// references. Parts cut short end the scan without reading past them.
TEST(BadInputs, theScanBeforeParsingFindsWhatPugixmlWouldPassOver) {
  const std::string part = "/ppt/slides/slide1.xml";
  auto outcome = [&](const std::string& xml) {
    pugi::xml_document doc;
    try {
      xml::parse(doc, xml, part);
      return std::string("ok");
    } catch (const Failure& e) {
      return std::string(e.what());
    }
  };
  for (const char* sound : {"<a b=\"x>y &amp; &#x41; &#65;\" c='\"&lt;'>t &gt; &quot;&apos;</a>",
                            "<a><!-- <!DOCTYPE a> &nbsp; --><![CDATA[ &nbsp; <!DOCTYPE ]]></a>",
                            "<?xml version=\"1.0\"?><a b = \"1\" >&#x1F600;</a>"})
    EXPECT_EQ(outcome(sound), "ok") << sound;
  for (const char* undeclared : {"<a>x &nbsp; y</a>", "<a b=\"x>y &nbsp;\"/>", "<a b='it\"s &nbsp;'/>",
                                 "<a b=\"1\">&#12a;</a>", "<a b=\"&#x;\"/>"})
    EXPECT_NE(outcome(undeclared).find("is not well-formed XML (a reference to the undeclared entity"),
              std::string::npos)
        << undeclared << ": " << outcome(undeclared);
  EXPECT_NE(outcome("<a>&amp</a>").find("(an unescaped '&' at offset 3)"), std::string::npos) << outcome("<a>&amp</a>");
  EXPECT_NE(outcome("<!DOCTYPE a><a/>").find("declares a document type"), std::string::npos);
  for (const std::string& cut : std::vector<std::string>{"<a b=\"x", "<a b='x &amp;", "<a><b", "<a>text", "<a x=1 y",
                                                         std::string("<a>\0</a>", 8)})
    EXPECT_NE(outcome(cut).find("is not well-formed XML"), std::string::npos) << cut << ": " << outcome(cut);

  // Elements, attributes and texts are counted: four here.
  const std::uint64_t saved = xml::maxNodesPerPart();
  xml::maxNodesPerPart() = 4;
  EXPECT_EQ(outcome("<a x=\"1\" y='=2'>text</a>"), "ok");
  xml::maxNodesPerPart() = 3;
  EXPECT_NE(outcome("<a x=\"1\" y='=2'>text</a>").find("holds more than 3 XML elements"), std::string::npos);
  xml::maxNodesPerPart() = saved;
}

// A slide of tiny empty elements would take pugixml some 70 bytes a node:
// a part with more nodes than a real one is refused before it is parsed.
// The same guard as for millions of nodes, at a lower limit.
TEST(BadInputs, aPartOfMoreNodesThanTheLimitIsRefusedBeforeParsing) {
  TempDir dir, out;
  const std::uint64_t saved = xml::maxNodesPerPart();
  xml::maxNodesPerPart() = 20000;
  std::string tiny;
  for (int i = 0; i < 30000; ++i) tiny += "<a:x/>";
  TestDeck deck = plainDeck(2);
  deck.slides[1].extraShapes =
      "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"s\"><a:extLst><a:ext uri=\"{00000000-0000-4000-8000-000000000001}\">" +
      tiny + "</a:ext></a:extLst></p:cNvPr><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>";
  writeDeck(deck, dir.file("tiny.pptx"));
  RecordingHost host;
  CutFileByInterval(dir.file("tiny.pptx"), 1, out.path() + "/", host);
  xml::maxNodesPerPart() = saved;
  ASSERT_FALSE(host.messages.empty());
  EXPECT_EQ(host.steps().front(), 140);
  EXPECT_NE(host.messages[0].find("the part /ppt/slides/slide2.xml holds more than 20000 XML elements"),
            std::string::npos)
      << host.messages[0];
  EXPECT_EQ(host.saved.size(), 1u);
}

// Many parts of a few megabytes each, or directory entries that name the
// same compressed bytes again and again, are bounded by what the directory
// states: the sum of the XML parts, and each part's own size.
TEST(BadInputs, xmlBeyondTheDecksLimitOrItsStatedSizeIsRefused) {
  TempDir dir;
  TestDeck deck = plainDeck(2);
  deck.slides[1].extraShapes = "<!--" + std::string(size_t{2} << 20, ' ') + "-->";
  writeDeck(deck, dir.file("large.pptx"));
  opc::Limits saved = opc::defaultLimits();
  opc::defaultLimits().maxXmlBytesPerDeck = 1u << 20;
  Outcome o = cut(dir.file("large.pptx"));
  opc::defaultLimits() = saved;
  EXPECT_EQ(o.steps, std::vector<int>{116});
  EXPECT_NE(o.first.find("its XML parts inflate to more than 1 MB"), std::string::npos) << o.first;
  o = cut(dir.file("large.pptx"));
  EXPECT_TRUE(o.steps.empty()) << o.first;

  rewriteLocalHeaders(dir.file("large.pptx"), [](LocalHeader& h) {
    if (h.name == "ppt/slides/slide2.xml") h.size /= 2;
  });
  o = cut(dir.file("large.pptx"), 1);
  ASSERT_FALSE(o.steps.empty());
  EXPECT_NE(o.first.find("the part /ppt/slides/slide2.xml inflates to more than its zip directory states"),
            std::string::npos)
      << o.first;
  EXPECT_EQ(o.outFiles, std::vector<std::string>{"large-0001.pptx"});
}

// Only the last few slides stay parsed; the others are put away and read
// again when needed. Slides of the source and of a piece that were changed
// keep their changes through that.
TEST(BadInputs, slidesPutAwayWhileCuttingKeepTheirChanges) {
  TempDir dir;
  constexpr int kSlides = 40;
  writeDeck(plainDeck(kSlides), dir.file("many.pptx"));
  engine::Application app;
  engine::Presentation& source = app.open(dir.file("many.pptx"));
  engine::Presentation& piece = app.add();
  auto colour = [](int i) {
    char hex[7];
    std::snprintf(hex, sizeof hex, "%06X", 0x102030 + i);
    return std::string(hex);
  };
  for (int i = 1; i <= kSlides; ++i) {
    source.slide(i).setDisplayMasterShapes(false);
    source.slide(i).copy();
    engine::Fill fill = piece.paste().backgroundFill();
    fill.solid();
    fill.setForeColor(engine::ColorFormat{"<a:srgbClr val=\"" + colour(i) + "\"/>"});
  }
  for (int i = 1; i <= kSlides; ++i) EXPECT_FALSE(source.slide(i).displayMasterShapes()) << i;
  piece.saveAs(dir.file("piece.pptx"));
  EXPECT_EQ(checkPackage(dir.file("piece.pptx")), std::vector<std::string>{});
  auto saved = opc::Package::open(dir.file("piece.pptx"));
  for (int i = 1; i <= kSlides; ++i) {
    const std::string slide = saved->readXml("/ppt/slides/slide" + std::to_string(i) + ".xml");
    EXPECT_NE(slide.find("<p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"" + colour(i) + "\"/>"), std::string::npos) << i;
    EXPECT_NE(slide.find("showMasterSp=\"0\""), std::string::npos) << i;
    EXPECT_NE(slide.find("Slide " + std::to_string(i) + "<"), std::string::npos) << i;
  }
}

TEST(BadInputs, thousandsOfRelationshipsAreHandled) {
  TempDir dir;
  TestDeck many = plainDeck(2);
  std::string rels;
  for (int i = 0; i < 5000; ++i) {
    rels += "<Relationship Id=\"rIdH" + std::to_string(i) +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
            "Target=\"https://example.com/" +
            std::to_string(i) + "\" TargetMode=\"External\"/>";
  }
  many.slides[0].extraRels = rels;
  writeDeck(many, dir.file("many.pptx"));
  Outcome o = cut(dir.file("many.pptx"), 1);
  EXPECT_TRUE(o.steps.empty()) << o.first;
  EXPECT_EQ(o.outFiles.size(), 2u);
}

}  // namespace
