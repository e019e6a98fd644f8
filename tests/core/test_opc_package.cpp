// Reading a package: parts by name, content types, relationships, and the
// refusal of what a package must not hold.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "cutter.h"
#include "deck_builder.h"
#include "error_trap.h"
#include "opc_package.h"
#include "package_text.h"
#include "recording_host.h"
#include "zip_writer.h"

using namespace orvanta;
using namespace orvanta::testing;

namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
const std::string kMainType = "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml";
const std::string kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string contentTypes(const std::string& body) {
  return kDecl + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">" + body + "</Types>";
}

std::string relationships(const std::string& body) {
  return kDecl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + body +
         "</Relationships>";
}

std::string rel(const std::string& id, const std::string& type, const std::string& target,
                const std::string& extra = "") {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kRelType + type + "\" Target=\"" + target + "\"" + extra + "/>";
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// A small package with the cases a reader meets: an upper-case default
// extension, an override of a percent-encoded name, a folder entry,
// relative, absolute, external and fragment targets.
Entries samplePackage() {
  return {
      {"[Content_Types].xml",
       contentTypes("<Default Extension=\"rels\" "
                    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                    "<Default Extension=\"XML\" ContentType=\"application/xml\"/>"
                    "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                    "<Override PartName=\"/ppt/presentation.xml\" ContentType=\"" +
                    kMainType +
                    "\"/>"
                    "<Override PartName=\"/ppt/media/my%20photo.png\" ContentType=\"image/x-own\"/>")},
      {"_rels/.rels", relationships(rel("rId1", "officeDocument", "ppt/presentation.xml") +
                                    rel("rId2", "extended-properties", "/docProps/app.xml"))},
      {"ppt/", ""},
      {"ppt/presentation.xml",
       "<p:presentation xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"/>"},
      {"ppt/_rels/presentation.xml.rels",
       relationships(rel("rIdS", "slide", "slides/slide1.xml") +
                     rel("rIdL", "hyperlink", "https://example.com/a%20b", " TargetMode=\"External\"") +
                     rel("rIdF", "hyperlink", "#_part") + rel("rIdP", "image", "media/my%20photo.png") +
                     rel("rIdA", "extended-properties", "../docProps/app.xml"))},
      {"ppt/slides/slide1.xml", "<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"/>"},
      {"ppt/media/my%20photo.png", smallPng()},
      {"docProps/app.xml", "<Properties/>"},
  };
}

class PackageReading : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("sample.pptx");
    writeRawZip(path, samplePackage());
    pkg = opc::Package::open(path);
  }

  TempDir dir;
  std::string path;
  std::shared_ptr<opc::Package> pkg;
};

TEST_F(PackageReading, partsAreFoundByTheirDecodedNameWhateverTheCase) {
  EXPECT_EQ(pkg->path(), path);
  EXPECT_EQ(pkg->parts().size(), 7u) << "the folder entry is no part";
  const opc::PartInfo* main = pkg->find("/PPT/Presentation.XML");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->name, "/ppt/presentation.xml");
  EXPECT_EQ(main->entryName, "ppt/presentation.xml");
  const opc::PartInfo* photo = pkg->find("/ppt/media/my photo.png");
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(photo->entryName, "ppt/media/my%20photo.png");
  EXPECT_EQ(pkg->read(*photo, 1 << 20), smallPng());
  EXPECT_EQ(&pkg->require("/docProps/APP.xml"), pkg->find("/docProps/app.xml"));
  EXPECT_EQ(pkg->find("/ppt/media/my%20photo.png"), nullptr) << "a part name is looked up decoded";
}

TEST_F(PackageReading, contentTypesComeFromOverridesThenDefaults) {
  EXPECT_EQ(pkg->require("/ppt/presentation.xml").contentType, kMainType);
  EXPECT_EQ(pkg->require("/ppt/slides/slide1.xml").contentType, "application/xml");
  EXPECT_EQ(pkg->require("/ppt/media/my photo.png").contentType, "image/x-own");
  EXPECT_EQ(pkg->require("/_rels/.rels").contentType, "application/vnd.openxmlformats-package.relationships+xml");
  EXPECT_EQ(pkg->contentTypeOfExtension("PNG"), "image/png");
  EXPECT_EQ(pkg->contentTypeOfExtension("xml"), "application/xml");
  EXPECT_EQ(pkg->contentTypeOfExtension("jpeg"), "");
}

TEST_F(PackageReading, relationshipsResolveAgainstTheFolderOfTheirPart) {
  const auto& rels = pkg->relationships("/ppt/presentation.xml");
  ASSERT_EQ(rels.size(), 5u);
  EXPECT_EQ(rels[0].id, "rIdS");
  EXPECT_EQ(rels[0].resolved, "/ppt/slides/slide1.xml");
  EXPECT_TRUE(rels[0].pointsToPart());

  const opc::Relationship* link = pkg->relationship("/ppt/presentation.xml", "rIdL");
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->external);
  EXPECT_EQ(link->target, "https://example.com/a%20b");
  EXPECT_EQ(link->resolved, "");
  EXPECT_FALSE(link->pointsToPart());

  const opc::Relationship* fragment = pkg->relationship("/ppt/presentation.xml", "rIdF");
  ASSERT_NE(fragment, nullptr);
  EXPECT_TRUE(fragment->fragmentOnly);
  EXPECT_FALSE(fragment->pointsToPart());

  EXPECT_EQ(pkg->relationship("/ppt/presentation.xml", "rIdP")->resolved, "/ppt/media/my photo.png");
  EXPECT_EQ(pkg->relationship("/ppt/presentation.xml", "rIdA")->resolved, "/docProps/app.xml");
  EXPECT_EQ(pkg->relationship("/ppt/presentation.xml", "rIdX"), nullptr);
  EXPECT_EQ(pkg->relationship("", "rId2")->resolved, "/docProps/app.xml");
  EXPECT_TRUE(pkg->relationships("/ppt/slides/slide1.xml").empty()) << "no relationships part: no relationships";
}

TEST_F(PackageReading, aMissingPartIsNullOrAFailureThatNamesIt) {
  EXPECT_EQ(pkg->find("/ppt/slides/slide9.xml"), nullptr);
  try {
    pkg->require("/ppt/slides/slide9.xml");
    ADD_FAILURE() << "a missing part was found";
  } catch (const Failure& f) {
    EXPECT_STREQ(f.what(), "The presentation is damaged: the part /ppt/slides/slide9.xml is missing");
  }
  EXPECT_THROW(pkg->readXml("/ppt/slides/slide9.xml"), Failure);
}

TEST_F(PackageReading, readingStopsAtTheLimitWhateverTheDirectoryClaims) {
  const opc::PartInfo& main = pkg->require("/ppt/presentation.xml");
  EXPECT_EQ(pkg->read(main, main.size), pkg->readXml("/ppt/presentation.xml"));
  try {
    pkg->read(main, main.size - 1);
    ADD_FAILURE() << "read beyond the limit";
  } catch (const Failure& f) {
    EXPECT_NE(std::string(f.what()).find("the part /ppt/presentation.xml inflates to more than"), std::string::npos)
        << f.what();
  }
}

// Opening a package made of `entries` fails with a text containing `why`.
void expectRefused(const Entries& entries, const std::string& why) {
  TempDir dir;
  writeRawZip(dir.file("bad.pptx"), entries);
  try {
    opc::Package::open(dir.file("bad.pptx"))->relationships("/ppt/presentation.xml");
    ADD_FAILURE() << "accepted; expected: " << why;
  } catch (const Failure& f) {
    EXPECT_NE(std::string(f.what()).find(why), std::string::npos) << f.what();
  }
}

Entries withEntry(const std::string& name, const std::string& bytes = "<x/>") {
  Entries e = samplePackage();
  e.emplace_back(name, bytes);
  return e;
}

TEST(PackageRefusals, badEntryNamesAreRefusedAtOpening) {
  expectRefused(withEntry("../evil.xml"), "the zip entry name \"../evil.xml\" is not a valid part name");
  expectRefused(withEntry("ppt/./x.xml"), "is not a valid part name");
  expectRefused(withEntry("ppt//x.xml"), "is not a valid part name");
  expectRefused(withEntry("/abs.xml"), "the zip entry name \"/abs.xml\" is an absolute path");
  expectRefused(withEntry("ppt\\x.xml"), "contains a backslash");
  expectRefused(withEntry("PPT/Presentation.xml"), "the part /PPT/Presentation.xml is stored twice");
  expectRefused(withEntry("ppt/media/my photo.png"), "the part /ppt/media/my photo.png is stored twice");
  // Written again, a NUL would end the name early.
  expectRefused(withEntry("ppt/media/image%001.png"), "the zip entry name \"ppt/media/image%001.png\" names a NUL");
}

// Many directory records naming one stored entry turn a small file into
// pieces many times its size; a sound zip never has them.
TEST(PackageRefusals, entriesSharingStoredBytesAreRefused) {
  TempDir dir;
  const std::string path = dir.file("deck.pptx");
  TestDeck deck = plainDeck(2);
  deck.extraEntries["ppt/media/image1.png"] = smallPng();
  writeDeck(deck, path);
  EXPECT_NO_THROW(opc::Package::open(path));
  for (int i = 2; i <= 4; ++i) aliasEntry(path, "ppt/media/image1.png", "ppt/media/image" + std::to_string(i) + ".png");
  try {
    opc::Package::open(path);
    ADD_FAILURE() << "accepted";
  } catch (const Failure& f) {
    EXPECT_NE(std::string(f.what()).find("The presentation is damaged: the zip entries \"ppt/media/image"),
              std::string::npos)
        << f.what();
    EXPECT_NE(std::string(f.what()).find("share stored bytes"), std::string::npos) << f.what();
  }
  // Written with Zip64 records, the same entries are read from the same
  // places: the sound deck opens, the aliased one is refused.
  TempDir dir64;
  const std::string sound64 = dir64.file("sound.pptx"), aliased64 = dir64.file("aliased.pptx");
  writeDeck(deck, sound64);
  rewriteAsZip64(sound64);
  std::shared_ptr<opc::Package> opened;
  ASSERT_NO_THROW(opened = opc::Package::open(sound64));
  EXPECT_EQ(opened->read(opened->require("/ppt/media/image1.png"), 1 << 20), smallPng());
  writeDeck(deck, aliased64);
  aliasEntry(aliased64, "ppt/media/image1.png", "ppt/media/image2.png");
  rewriteAsZip64(aliased64);
  try {
    opc::Package::open(aliased64);
    ADD_FAILURE() << "accepted with Zip64 records";
  } catch (const Failure& f) {
    EXPECT_NE(std::string(f.what()).find("share stored bytes"), std::string::npos) << f.what();
  }
  // So is the cut: one failure, no piece.
  TempDir out;
  RecordingHost host;
  CutFileByInterval(path, 1, out.path() + "/", host);
  ASSERT_EQ(host.messages.size(), 1u) << host.allMessages();
  EXPECT_NE(host.messages[0].find("share stored bytes"), std::string::npos) << host.messages[0];
  EXPECT_TRUE(sortedNamesIn(out.path()).empty());
}

// Each local header is read where the directory says: one that is not
// there, or whose stored bytes would run past the end of the file, is named,
// wherever it lies among the others (read together with its neighbours or
// alone past the file's end).
TEST(PackageRefusals, localHeadersMustBeWhereTheDirectorySays) {
  TempDir dir;
  const std::string path = dir.file("deck.pptx");
  // A large entry first: headers on both sides of a gap wider than is read
  // at once, the rest close together.
  Entries entries{{"ppt/media/big.bin", std::string(200 * 1024, 'x')}};
  for (auto& entry : samplePackage()) entries.push_back(entry);
  entries.emplace_back("docProps/last.xml", "<x/>");
  writeRawZip(path, entries);
  const std::string good = readFile(path);
  auto little32 = [](const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
  };
  const std::size_t directory = little32(good, good.size() - 22 + 16);
  // The central record and the local header of the entry named `name`.
  auto recordOf = [&](const std::string& name) {
    std::size_t at = directory;
    while (good.compare(at + 46, name.size(), name) != 0) {
      at += 46 + (static_cast<unsigned char>(good[at + 28]) | static_cast<unsigned char>(good[at + 29]) << 8) +
            (static_cast<unsigned char>(good[at + 30]) | static_cast<unsigned char>(good[at + 31]) << 8) +
            (static_cast<unsigned char>(good[at + 32]) | static_cast<unsigned char>(good[at + 33]) << 8);
    }
    return at;
  };
  auto writeFile = [&](const std::string& bytes) { std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes; };
  auto refused = [&](const std::string& bytes, const std::string& why) {
    writeFile(bytes);
    try {
      opc::Package::open(path);
      ADD_FAILURE() << "accepted; expected: " << why;
    } catch (const Failure& f) {
      EXPECT_NE(std::string(f.what()).find(why), std::string::npos) << f.what();
    }
  };
  for (const std::string name : {"ppt/presentation.xml", "docProps/last.xml"}) {
    SCOPED_TRACE(name);
    const std::size_t local = little32(good, recordOf(name) + 42);
    std::string notThere = good;
    notThere[local + 2] = 'X';
    refused(notThere, "the zip entry \"" + name + "\" cannot be found where its directory says");
    std::string pastTheEnd = good;
    pastTheEnd[local + 28] = '\xff';  // an extra field of 65,535 bytes before the stored bytes
    pastTheEnd[local + 29] = '\xff';
    refused(pastTheEnd, "the zip entry \"" + name + "\" runs past the end of the file");
  }
  // A header beyond the end, in the same window as headers that exist.
  std::string beyond = good;
  const std::size_t record = recordOf("docProps/last.xml");
  const auto far = static_cast<std::uint32_t>(good.size() + 10);
  for (int i = 0; i < 4; ++i) beyond[record + 42 + static_cast<std::size_t>(i)] = static_cast<char>(far >> (8 * i));
  refused(beyond, "the zip entry \"docProps/last.xml\" cannot be found where its directory says");
  writeFile(good);
  EXPECT_NO_THROW(opc::Package::open(path));
}

TEST(PackageRefusals, relationshipsPartsMustBeSound) {
  auto withPresentationRels = [](const std::string& body) {
    Entries e = samplePackage();
    for (auto& [name, bytes] : e) {
      if (name == "ppt/_rels/presentation.xml.rels") bytes = relationships(body);
    }
    return e;
  };
  expectRefused(withPresentationRels(rel("rId1", "slide", "slides/slide1.xml") + rel("rId1", "slide", "x.xml")),
                "the relationship id rId1 is used twice in /ppt/_rels/presentation.xml.rels");
  expectRefused(withPresentationRels("<Relationship Type=\"x\" Target=\"slides/slide1.xml\"/>"), "has no Id");
  // Among many: a repeat found before, at and after the point where the
  // ids are looked up in a table instead of one by one.
  for (const int repeatAt : {5, 17, 30}) {
    std::string body = rel("rId1", "slide", "slides/slide1.xml");
    for (int i = 2; i <= 40; ++i) {
      body += rel(i == repeatAt ? "rId3" : "rId" + std::to_string(i), "customXml", "x.xml");
    }
    expectRefused(withPresentationRels(body),
                  "the relationship id rId3 is used twice in /ppt/_rels/presentation.xml.rels");
  }
}

// Relationships read on another thread and handed over are those the
// package reads itself, looked up by id alike; they count towards the
// limit when they are first asked for; a part with something wrong is not
// read ahead, and says what is wrong when the package reads it.
TEST(PackageReadAhead, relationshipsReadAheadAreThoseReadOnAsking) {
  TempDir dir;
  Entries entries = samplePackage();
  std::string many;
  for (int i = 1; i <= 20; ++i) many += rel("rId" + std::to_string(i), "image", "../media/my%20photo.png");
  entries.emplace_back("ppt/slides/_rels/slide1.xml.rels", relationships(many));
  entries.emplace_back("ppt/slides/slide2.xml", "<p:sld/>");
  entries.emplace_back("ppt/slides/_rels/slide2.xml.rels",
                       relationships(rel("rId1", "image", "a.png") + rel("rId1", "image", "b.png")));
  const std::string path = dir.file("ahead.pptx");
  writeRawZip(path, entries);
  const auto own = opc::Package::open(path);
  const auto ahead = opc::Package::open(path);
  for (const std::string part : {"/ppt/presentation.xml", "/ppt/slides/slide1.xml", "/docProps/app.xml"}) {
    std::vector<opc::Relationship> read;
    ASSERT_TRUE(ahead->readRelationshipsDetached(part, read)) << part;
    ahead->adoptRelationships(part, std::move(read));
    const auto& mine = own->relationships(part);
    const auto& handed = ahead->relationships(part);
    ASSERT_EQ(handed.size(), mine.size()) << part;
    for (std::size_t i = 0; i < mine.size(); ++i) {
      EXPECT_EQ(handed[i].id, mine[i].id);
      EXPECT_EQ(handed[i].type, mine[i].type);
      EXPECT_EQ(handed[i].resolved, mine[i].resolved);
      EXPECT_EQ(handed[i].external, mine[i].external);
      EXPECT_EQ(handed[i].fragmentOnly, mine[i].fragmentOnly);
    }
  }
  ASSERT_NE(ahead->relationship("/ppt/slides/slide1.xml", "rId17"), nullptr);
  EXPECT_EQ(ahead->relationship("/ppt/slides/slide1.xml", "rId17")->resolved, "/ppt/media/my photo.png");
  EXPECT_EQ(ahead->relationship("/ppt/slides/slide1.xml", "rId21"), nullptr);
  EXPECT_EQ(ahead->relationship("/ppt/presentation.xml", "rIdL")->target, "https://example.com/a%20b");
  EXPECT_TRUE(ahead->intact(ahead->require("/ppt/slides/_rels/slide1.xml.rels")));

  std::vector<opc::Relationship> damaged;
  EXPECT_FALSE(ahead->readRelationshipsDetached("/ppt/slides/slide2.xml", damaged));
  try {
    ahead->relationships("/ppt/slides/slide2.xml");
    ADD_FAILURE() << "a repeated id was taken";
  } catch (const Failure& e) {
    EXPECT_NE(std::string(e.what()).find("the relationship id rId1 is used twice in /ppt/slides/_rels/slide2.xml.rels"),
              std::string::npos)
        << e.what();
  }

  opc::Limits few = opc::defaultLimits();
  few.maxRelationships = 22;
  const auto limited = opc::Package::open(path, few);
  std::vector<opc::Relationship> twenty, five;
  ASSERT_TRUE(limited->readRelationshipsDetached("/ppt/slides/slide1.xml", twenty));
  ASSERT_TRUE(limited->readRelationshipsDetached("/ppt/presentation.xml", five));
  limited->adoptRelationships("/ppt/slides/slide1.xml", std::move(twenty));
  limited->adoptRelationships("/ppt/presentation.xml", std::move(five));
  EXPECT_EQ(limited->relationships("/ppt/slides/slide1.xml").size(), 20u) << "counted when asked for, not before";
  try {
    limited->relationships("/ppt/presentation.xml");
    ADD_FAILURE() << "more relationships than the limit were taken";
  } catch (const Failure& e) {
    EXPECT_NE(std::string(e.what()).find("it holds more than 22 relationships"), std::string::npos) << e.what();
  }
}

// A target that can name no part of any package (one climbing out of it,
// however it is encoded, an empty one, one holding a backslash or a NUL) is
// a part the package lacks: its relationship is kept unusable and says what
// it is, the other relationships of the same part stay as they are, and
// resolving it alone is still refused.
TEST(PackageTargets, targetsNamingNoPartLeaveOnlyTheirRelationshipUnusable) {
  struct Case {
    std::string target, unusable, refusal;
  };
  const std::vector<Case> cases = {
      {"../../outside.xml", "part outside the package ../../outside.xml",
       "a relationship of /ppt/presentation.xml points outside the package: ../../outside.xml"},
      {"%2e%2e/%2E%2E/%2e%2e/etc/passwd", "part outside the package %2e%2e/%2E%2E/%2e%2e/etc/passwd",
       "points outside the package"},
      {"slides\\slide1.xml", "target with a backslash slides\\slide1.xml", "has a target with a backslash"},
      {"..%5c..%5cetc%5cpasswd", "target with a backslash ..%5c..%5cetc%5cpasswd", "has a target with a backslash"},
      {"", "empty target", "has an empty target"},
      {"media/a%00.png", "target naming a NUL character media/a%00.png",
       "has a target naming a NUL character: media/a%00.png"},
      {"/", "target naming the package root /", "points at the package root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Entries e = samplePackage();
    for (auto& [name, bytes] : e) {
      if (name == "ppt/_rels/presentation.xml.rels") {
        bytes = relationships(rel("rIdBad", "image", c.target) + rel("rIdGood", "image", "media/my%20photo.png"));
      }
    }
    TempDir dir;
    writeRawZip(dir.file("deck.pptx"), e);
    auto pkg = opc::Package::open(dir.file("deck.pptx"));
    const opc::Relationship* bad = nullptr;
    ASSERT_NO_THROW(bad = pkg->relationship("/ppt/presentation.xml", "rIdBad"));
    ASSERT_NE(bad, nullptr);
    EXPECT_TRUE(bad->pointsToPart());
    EXPECT_EQ(bad->resolved, "");
    EXPECT_EQ(bad->unusable, c.unusable);
    EXPECT_EQ(pkg->findTarget(*bad), nullptr);
    EXPECT_EQ(pkg->targetFault(*bad), c.unusable);
    const opc::Relationship* good = pkg->relationship("/ppt/presentation.xml", "rIdGood");
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(pkg->findTarget(*good), pkg->find("/ppt/media/my photo.png"));
    try {
      opc::resolveTarget("/ppt/presentation.xml", c.target);
      ADD_FAILURE() << "resolved";
    } catch (const Failure& f) {
      EXPECT_NE(std::string(f.what()).find(c.refusal), std::string::npos) << f.what();
    }
  }
}

TEST(PackageRefusals, aZipWithoutContentTypesIsNoPackage) {
  Entries e = samplePackage();
  e.erase(e.begin());
  expectRefused(e, "it has no [Content_Types].xml part");
}

TEST(PartNames, relationshipsPartsAndTargetsAreDerivedFromPartNames) {
  EXPECT_EQ(opc::relsPartNameFor("/ppt/slides/slide1.xml"), "/ppt/slides/_rels/slide1.xml.rels");
  EXPECT_EQ(opc::relsPartNameFor(""), "/_rels/.rels");
  EXPECT_EQ(opc::relativeTarget("/ppt/slides/slide1.xml", "/ppt/media/a.png"), "../media/a.png");
  EXPECT_EQ(opc::relativeTarget("/ppt/presentation.xml", "/ppt/slides/slide1.xml"), "slides/slide1.xml");
  EXPECT_EQ(opc::relativeTarget("/ppt/presentation.xml", "/docProps/app.xml"), "../docProps/app.xml");
  EXPECT_EQ(opc::relativeTarget("", "/ppt/presentation.xml"), "ppt/presentation.xml");
  EXPECT_EQ(opc::resolveTarget("/ppt/slides/slide1.xml", "../media/my%20photo.png#frame"), "/ppt/media/my photo.png");
  EXPECT_EQ(opc::resolveTarget("/ppt/slides/slide1.xml", "/ppt/./media//a.png"), "/ppt/media/a.png");
  EXPECT_EQ(opc::extensionOf("/ppt/media/Photo.PNG"), "png");
  EXPECT_EQ(opc::extensionOf("/ppt.d/media/photo"), "");
  EXPECT_EQ(opc::foldCase("/PPT/Slides/Ä.xml"), "/ppt/slides/Ä.xml");
  // Targets written into a piece are URIs: a NUL (which a C-string lookup
  // would take for the end of the allowed characters) is encoded.
  EXPECT_EQ(engine::encodeTarget(std::string("/ppt/a\0b c.png", 14)), "/ppt/a%00b%20c.png");
}

// Names that fold alike must meet in a map whatever their length (the hash
// takes eight bytes at a time) and wherever the letters fall; the bytes
// beside 'A'..'Z' and those above ASCII must not be folded.
TEST(PartNames, foldedMapsFindNamesAsFoldCaseComparesThem) {
  const opc::FoldedHash hash;
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  for (std::size_t length = 0; length <= all.size(); length += 7) {
    const std::string name = all.substr(all.size() - length);
    const std::string folded = opc::foldCase(name);
    EXPECT_TRUE(opc::equalsFolded(name, folded)) << length;
    EXPECT_EQ(hash(name), hash(folded)) << length;
  }
  for (const char* other : {"/ppt/slides/slide1.xmM", "/ppt/slides/slide1.xm", "/ppt/slides/slide1.xmll"})
    EXPECT_FALSE(opc::equalsFolded("/ppt/slides/slide1.xml", other)) << other;
  for (const auto& [a, b] : {std::pair<const char*, const char*>{"@", "`"}, {"[", "{"}, {"Ä", "ä"}, {"\xC1", "\xE1"}}) {
    EXPECT_FALSE(opc::equalsFolded(a, b)) << a;
    EXPECT_NE(opc::foldCase(a), opc::foldCase(b)) << a;
  }

  opc::FoldedMap<int> parts;
  parts.emplace("/PPT/Slides/Slide1.xml", 1);
  parts.emplace("/ppt/slides/slide10.xml", 10);
  EXPECT_FALSE(parts.emplace("/ppt/SLIDES/slide1.XML", 2).second);
  ASSERT_NE(parts.find(std::string_view("/ppt/slides/slide1.xml")), parts.end());
  EXPECT_EQ(parts.find(std::string_view("/ppt/slides/slide1.xml"))->second, 1);
  EXPECT_EQ(parts.count(std::string_view("/ppt/slides/slide1.xmll")), 0u);
  EXPECT_EQ(parts.count(std::string_view("/PPT/SLIDES/SLIDE10.XML")), 1u);
}

// `entries` as a zip whose entries are all stored, as pictures are.
void writeStoredZip(const std::string& path, const Entries& entries) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  zipfile::ZipWriter writer(fd);
  for (const auto& [name, bytes] : entries) {
    zipfile::EntryHeader h;
    h.name = name;
    h.method = 0;
    h.size = h.compressedSize = bytes.size();
    h.crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    ASSERT_TRUE(writer.addBytes(h, bytes.data()));
  }
  ASSERT_TRUE(writer.finish());
  ::close(fd);
}

// A stored part is checked from the file's bytes where the directory says
// they are: a damaged picture is found, once, and costs only itself.
TEST(PackageChecks, aDamagedStoredPartIsFoundAndCostsOnlyItself) {
  TempDir dir;
  const std::string path = dir.file("stored.pptx");
  writeStoredZip(path, samplePackage());
  std::uint64_t pictureAt = 0;
  {
    const auto pkg = opc::Package::open(path);
    const opc::PartInfo& picture = pkg->require("/ppt/media/my photo.png");
    EXPECT_TRUE(pkg->intact(picture));
    pictureAt = picture.dataOffset;
  }
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, "\xFF\xFE", 2, static_cast<off_t>(pictureAt + 20)), 2);
  ::close(fd);
  const auto pkg = opc::Package::open(path);
  const opc::PartInfo& picture = pkg->require("/ppt/media/my photo.png");
  EXPECT_FALSE(pkg->intact(picture));
  EXPECT_FALSE(pkg->intact(picture));
  EXPECT_TRUE(pkg->intact(pkg->require("/ppt/slides/slide1.xml")));
  EXPECT_EQ(pkg->readXml("/ppt/slides/slide1.xml"),
            "<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"/>");
}

// A deck of 100,000 slides has far more entries than the 200,000 once
// allowed.
TEST(PackageScale, aPackageOfAQuarterMillionEntriesOpens) {
  TempDir dir;
  Entries entries = samplePackage();
  for (int i = 0; i < 250000; ++i) entries.emplace_back("ppt/many/e" + std::to_string(i) + ".bin", "");
  writeStoredZip(dir.file("many.pptx"), entries);
  std::shared_ptr<opc::Package> pkg;
  ASSERT_NO_THROW(pkg = opc::Package::open(dir.file("many.pptx")));
  EXPECT_EQ(pkg->parts().size(), entries.size() - 1);  // less the folder entry
  EXPECT_NE(pkg->find("/ppt/many/e249999.bin"), nullptr);
}

}  // namespace
