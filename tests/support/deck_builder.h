#pragma once
// Small presentations made inside the tests, so that each case states the
// exact slides, backgrounds and damage it is about.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orvanta::testing {

struct TestSlide {
  std::string title;
  std::string background;   // inner XML of <p:bg>, e.g. "<p:bgPr>...</p:bgPr>"; empty: follow master
  std::string extraShapes;  // appended inside spTree
  std::string extraRels;    // appended <Relationship/> elements
  bool hidden = false;
  bool notes = false;
  std::uint32_t id = 0;  // 0: 256 + index
};

struct TestDeck {
  std::vector<TestSlide> slides;
  std::int64_t cx = 9144000, cy = 6858000;
  std::string mainContentType = "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml";
  // Parts to add or replace verbatim (zip entry name -> bytes), applied last.
  std::map<std::string, std::string> extraEntries;
  std::vector<std::string> removeEntries;
  std::string extraContentTypes;  // appended <Override/> elements
  std::string presentationExtra;  // inserted after <p:notesSz/> (custShowLst, extLst ...)
  std::string presentationRelsExtra;
};

// A solid red 8x6 PNG / a 40x30 JPEG, made with QImage.
std::string smallPng(std::uint32_t rgb = 0xFF0000, int w = 8, int h = 6);
std::string smallJpeg(int w = 40, int h = 30);

// Writes the deck as a zip at `path`.
void writeDeck(const TestDeck& deck, const std::string& path);
// A deck of `n` plain slides titled "Slide 1" ...
TestDeck plainDeck(int n);

// Sections as PowerPoint 2010 writes them into the presentation part (the
// extLst holding a p14:sectionLst), each naming its slides by slide id
// (plainDeck's slides are 256, 257, ...). Names are XML text as given.
struct TestSection {
  std::string name;
  std::vector<std::uint32_t> slideIds;
};
std::string sectionListXml(const std::vector<TestSection>& sections);

// Raw zip writing for damaged packages: entries written as given, in order.
void writeRawZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries);

std::string readFile(const std::string& path);

// What a zip's local header says of an entry, where it may disagree with the
// central directory, and the checksum and inflated size that both headers
// carry.
struct LocalHeader {
  std::string name;
  std::uint16_t versionNeeded = 0;
  std::uint16_t time = 0, date = 0;
  std::string extra;  // extra fields of the local header only
  std::uint32_t crc = 0;
  std::uint32_t size = 0;
};
// Rewrites a zip made by writeRawZip entry by entry, letting `change` alter
// each entry's local header; data and central directory follow the new
// offsets.
void rewriteLocalHeaders(const std::string& path, const std::function<void(LocalHeader&)>& change);
// Adds a central directory record named `alias` that points at the stored
// bytes of the existing entry `existing`, as a hostile zip does to make
// one stored picture count many times.
void aliasEntry(const std::string& path, const std::string& existing, const std::string& alias);
// Rewrites a zip made by writeRawZip as a writer that always uses Zip64
// does: every size and offset of the central directory in a Zip64 extra
// field, and a Zip64 end record.
void rewriteAsZip64(const std::string& path);

}  // namespace orvanta::testing
