// 97-2003 and OpenDocument decks without LibreOffice itself: how a file is
// recognised, what the user is told when LibreOffice is missing, and the
// round trip's plumbing driven through a stand-in soffice script (one run
// per direction, names, failures, time-out and cancel of the process group).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "cutter.h"
#include "deck_builder.h"
#include "office_conversion.h"
#include "office_process.h"
#include "package_checks.h"
#include "program_run.h"
#include "recording_host.h"

namespace fs = std::filesystem;
using namespace orvanta;
using namespace orvanta::testing;

namespace {

// Joins a path under the ORVANTA_CORPUS_DIR build macro, where the sample decks made by other
// programs live.
std::string corpus(const std::string& rel) { return std::string(ORVANTA_CORPUS_DIR) + "/" + rel; }

// Binary mode keeps the NUL and 0xFF bytes of the built files unchanged; the temporary stream
// flushes and closes at the end of the statement, and a failed open is not reported.
void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Widens each ASCII character to two bytes, character first and a zero byte after it. For example
// "AB" becomes the four bytes 'A', 0, 'B', 0. No terminator is added, and characters outside ASCII
// are not converted.
std::string utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

// Writes v low byte first into four bytes that must already exist at `at`; nothing is appended.
// For example 4096 gives the bytes 00 10 00 00.
void put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// A compound file as the format has it: header, one sector of allocation
// table, one of directory (root, the named streams, "Current User") and the
// mini stream holding the "Current User" atom, whose token says whether the
// document is encrypted. `padding` bytes of nothing follow.
std::string compoundFile(const std::vector<std::string>& streams, bool encrypted, size_t padding = 0) {
  // Zero-filled 512-byte header; only the fields written below differ from zero.
  std::string header(512, '\0');
  header.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  header[0x18] = 0x3E;
  header[0x1A] = 3;
  header[0x1C] = '\xFE';
  header[0x1D] = '\xFF';
  header[0x1E] = 9;
  header[0x20] = 6;
  put32(header, 0x2C, 1);
  put32(header, 0x30, 1);
  put32(header, 0x38, 4096);
  put32(header, 0x3C, 0xFFFFFFFE);
  put32(header, 0x44, 0xFFFFFFFE);
  // Fills 109 four-byte slots from 0x4C: the first is 0 and the rest are all ones. 0x4C + 4 * 109
  // = 76 + 436 = 512, so the loop ends exactly at the end of the header.
  for (size_t i = 0; i < 109; ++i) put32(header, 0x4C + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
  // Allocation table sector: all 0xFF except the three entries set next.
  std::string fat(512, '\xFF');
  put32(fat, 0, 0xFFFFFFFD);
  put32(fat, 4, 0xFFFFFFFE);
  put32(fat, 8, 0xFFFFFFFE);
  // Four 128-byte directory entries fill this 512-byte sector: root, "Current User" and at most
  // two named streams.
  std::string dir(512, '\0');
  // Writes one entry. The name goes in as UTF-16, and its length field counts the bytes plus two
  // for the zero terminator that the zero fill supplies. "PowerPoint Document" has 19 characters,
  // which gives 38 bytes and a field of 40. A name of more than 31 characters would run into the
  // length field at 0x40.
  auto entry = [&](size_t index, const std::string& name, char type, uint32_t start, uint32_t size) {
    const std::string wide = utf16(name);
    dir.replace(index * 128, wide.size(), wide);
    dir[index * 128 + 0x40] = static_cast<char>(wide.size() + 2);
    dir[index * 128 + 0x42] = type;
    put32(dir, index * 128 + 0x74, start);
    put32(dir, index * 128 + 0x78, size);
  };
  entry(0, "Root Entry", 5, 2, 64);
  entry(1, "Current User", 2, 0, 32);
  // At most two names fit in the four slots, so any further names are dropped. These streams get
  // an end-of-chain start and size 0, so they exist only in the directory, which is what
  // recognition is meant to read.
  for (size_t i = 0; i < streams.size() && i < 2; ++i) entry(2 + i, streams[i], 2, 0xFFFFFFFE, 0);
  // Mini stream: a fixed 12-byte record head, then a 4-byte token chosen by `encrypted`. The rest
  // stays zero.
  std::string mini(512, '\0');
  mini.replace(0, 12, std::string("\x00\x00\xF6\x0F\x1F\x00\x00\x00\x14\x00\x00\x00", 12));
  mini.replace(12, 4, encrypted ? std::string("\xDF\xC4\xD1\xF3", 4) : std::string("\x5F\xC0\x91\xE3", 4));
  // The parts must follow each other in this order, because their position after the header is
  // their sector number. That gives 2048 bytes plus `padding`.
  return header + fat + dir + mini + std::string(padding, '\0');
}

// The smallest file that reads as a 97-2003 presentation.
std::string fakePowerPoint97(bool encrypted) { return compoundFile({"PowerPoint Document"}, encrypted); }

// The entries are handed over with mimetype first and content.xml second. The manifest is added
// only when one is given, so by default the package has none.
void writeOpenDocument(const std::string& path, const std::string& mime, const std::string& manifest = {}) {
  std::vector<std::pair<std::string, std::string>> entries = {{"mimetype", mime}, {"content.xml", "<x/>"}};
  if (!manifest.empty()) entries.emplace_back("META-INF/manifest.xml", manifest);
  writeRawZip(path, entries);
}

// PATH replaced for one test, or with a folder put in front (so that the
// stand-in scripts still find the usual commands); LibreOffice is looked up
// on it at each cut.
class ScopedPath {
 public:
  // Replace makes the given folder the whole PATH. Prepend keeps the old entries after it.
  enum Mode { Replace, Prepend };
  // Saves the current PATH, or an empty string when it is unset. Prepend joins with ':', for
  // example "/tmp/d/bin:/usr/bin:/bin".
  explicit ScopedPath(const std::string& path, Mode mode = Prepend) {
    if (const char* p = std::getenv("PATH")) old_ = p;
    setenv("PATH", (mode == Replace ? path : path + ":" + old_).c_str(), 1);
  }
  // Puts the saved value back when the scope ends, also when an ASSERT leaves the test early.
  ~ScopedPath() { setenv("PATH", old_.c_str(), 1); }
  // Not copyable, so only one object restores a given saved value.
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;

 private:
  std::string old_;
};

// Adds the shell line and sets the owner's read, write and execute bits, replacing all other
// permission bits.
void writeScript(const std::string& path, const std::string& body) {
  writeFile(path, "#!/bin/sh\n" + body);
  fs::permissions(path, fs::perms::owner_all);
}

// A stand-in for LibreOffice that converts by copying: "to pptx" links the
// prepared deck `opened`, any other target copies the piece unchanged under
// the new extension, so that the pieces stay readable by our checks. Every
// call is logged; pieces whose name contains `refuse` do not come out.
std::string fakeOffice(const TempDir& dir, const std::string& opened, const std::string& refuse = "none") {
  // The script goes in bin/soffice, so it is found by that name once the folder is put in front of
  // PATH.
  fs::create_directories(dir.file("bin"));
  writeScript(dir.file("bin/soffice"), "echo \"$*\" >> " + dir.file("calls.log") + R"(
while [ $# -gt 0 ]; do
  case "$1" in
    --convert-to) to="$2"; shift 2;;
    --outdir) out="$2"; shift 2;;
    -*) shift;;
    *) inputs="$inputs $1"; shift;;
  esac
done
ext="${to%%:*}"
for f in $inputs; do
  stem=$(basename "$f"); stem="${stem%.*}"
  case "$f" in *)" + refuse + R"(*) echo "Error: source file could not be loaded"; continue;; esac
  if [ "$ext" = pptx ]; then ln -s )" + opened +
                                           R"( "$out/$stem.pptx"; else cp "$f" "$out/$stem.$ext"; fi
done
)");
  // Returns the folder for ScopedPath. Each call of the script appended its arguments as one line
  // to calls.log, which the tests count and search. The script keeps the text before the first ':'
  // of the target as the extension, so "pps:MS PowerPoint 97 AutoPlay" gives "pps". `refuse` is
  // placed into a shell case pattern, so any input path containing it prints the error line and
  // produces no output. The default "none" refuses nothing the tests pass.
  return dir.file("bin");
}

// Returns an empty list when the file does not exist, for example when the script was never run.
std::vector<std::string> readLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A host whose piece format a test can set. Its default, Same, matches the plain RecordingHost.
class FormatHost : public RecordingHost {
 public:
  PieceFormat pieceFormat() const override { return format; }
  PieceFormat format = PieceFormat::Same;
};

// Names and extensions in this test are chosen to disagree with the content. Each expectation
// shows that only the bytes decide.
TEST(OfficeConversion, filesAreRecognisedByContentNotByName) {
  TempDir dir;
  // Compound content under a .pptx name is still recognised as the old format.
  writeFile(dir.file("deck.pptx"), fakePowerPoint97(false));
  writeFile(dir.file("locked.ppt"), fakePowerPoint97(true));
  writeOpenDocument(dir.file("talk.zip"), "application/vnd.oasis.opendocument.presentation");
  // The template mimetype is told apart from the plain presentation.
  writeOpenDocument(dir.file("talk.odp"), "application/vnd.oasis.opendocument.presentation-template");
  // An encryption-data element in the manifest marks the package as encrypted.
  writeOpenDocument(dir.file("secret.odp"), "application/vnd.oasis.opendocument.presentation",
                    "<manifest:manifest><manifest:file-entry><manifest:encryption-data/></manifest:file-entry>"
                    "</manifest:manifest>");
  // An OpenDocument text is not a presentation, so it is Other.
  writeOpenDocument(dir.file("letter.odp"), "application/vnd.oasis.opendocument.text");
  // An OpenDocument file has its mimetype first; a package that begins with
  // its part list is Office Open XML whatever else it holds, and one that
  // begins otherwise is looked through.
  const std::string odp = "application/vnd.oasis.opendocument.presentation";
  // Its first entry is the part list, so the package counts as Office Open XML although it holds a
  // presentation mimetype.
  writeRawZip(dir.file("parts.odp"), {{"[Content_Types].xml", "<Types/>"}, {"mimetype", odp}});
  // No mimetype first and no part list first, so the entries are searched and the later mimetype
  // counts.
  writeRawZip(dir.file("late.odp"), {{"content.xml", "<x/>"}, {"mimetype", odp}});
  // A deck from writeDeck, the same kind the later tests use as the converted .pptx, stays Other
  // under a .ppt name.
  writeDeck(plainDeck(1), dir.file("real.ppt"));
  // Same compound layout, but the stream is named "Workbook", so it is not a presentation.
  writeFile(dir.file("sheet.ppt"), compoundFile({"Workbook"}, false));
  // The name only in the file's data, not in its directory, is no
  // presentation.
  writeFile(dir.file("data.ppt"), compoundFile({"Workbook"}, false) + utf16("PowerPoint Document"));
  writeFile(dir.file("empty.ppt"), "");

  EXPECT_EQ(RecogniseSource(dir.file("deck.pptx")), SourceKind::PowerPoint97);
  EXPECT_EQ(RecogniseSource(dir.file("locked.ppt")), SourceKind::PowerPoint97Encrypted);
  EXPECT_EQ(RecogniseSource(dir.file("talk.zip")), SourceKind::OpenDocument);
  EXPECT_EQ(RecogniseSource(dir.file("talk.odp")), SourceKind::OpenDocumentTemplate);
  EXPECT_EQ(RecogniseSource(dir.file("secret.odp")), SourceKind::OpenDocumentEncrypted);
  // What our engine reads itself, or describes when it refuses it.
  EXPECT_EQ(RecogniseSource(dir.file("letter.odp")), SourceKind::Other);
  EXPECT_EQ(RecogniseSource(dir.file("parts.odp")), SourceKind::Other);
  EXPECT_EQ(RecogniseSource(dir.file("late.odp")), SourceKind::OpenDocument);
  EXPECT_EQ(RecogniseSource(dir.file("real.ppt")), SourceKind::Other);
  EXPECT_EQ(RecogniseSource(dir.file("sheet.ppt")), SourceKind::Other);
  EXPECT_EQ(RecogniseSource(dir.file("data.ppt")), SourceKind::Other);
  // A huge file is told by its header and directory: a sparse 20 GB file
  // (nothing on disk) answers at once instead of being read through.
  {
    std::ofstream(dir.file("huge.ppt"), std::ios::binary) << fakePowerPoint97(false);
    // 20 << 30 is 21474836480 bytes. The extension is zero-filled and is not written out, so only
    // reading the whole file would make this slow.
    fs::resize_file(dir.file("huge.ppt"), std::uintmax_t{20} << 30);
    EXPECT_EQ(RecogniseSource(dir.file("huge.ppt")), SourceKind::PowerPoint97);
    // Only the 8-byte signature, then zeros: there is no usable header or directory, so it is
    // Other.
    writeFile(dir.file("hugeblank.ppt"), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    fs::resize_file(dir.file("hugeblank.ppt"), std::uintmax_t{20} << 30);
    EXPECT_EQ(RecogniseSource(dir.file("hugeblank.ppt")), SourceKind::Other);
  }
  // An empty file, a missing path and a folder all give Other, and none of them throws.
  EXPECT_EQ(RecogniseSource(dir.file("empty.ppt")), SourceKind::Other);
  EXPECT_EQ(RecogniseSource(dir.file("missing.ppt")), SourceKind::Other);
  EXPECT_EQ(RecogniseSource(dir.path()), SourceKind::Other);

  // Real files from other programs.
  EXPECT_EQ(RecogniseSource(corpus("legacy/SampleShow.ppt")), SourceKind::PowerPoint97);
  EXPECT_EQ(RecogniseSource(corpus("legacy/54880_chinese.ppt")), SourceKind::PowerPoint97);
  EXPECT_EQ(RecogniseSource(corpus("legacy/Password_Protected-hello.ppt")), SourceKind::PowerPoint97Encrypted);
}

TEST(OfficeConversion, withoutLibreOfficeTheUserLearnsWhatTheFileIsAndWhatToInstall) {
  TempDir dir;
  fs::create_directories(dir.file("nothing"));
  fs::create_directories(dir.file("out"));
  writeFile(dir.file("Deck.ppt"), fakePowerPoint97(false));
  writeOpenDocument(dir.file("Talk.odp"), "application/vnd.oasis.opendocument.presentation");
  writeFile(dir.file("Locked.ppt"), fakePowerPoint97(true));
  // With only an empty folder on PATH, no program can be found. The ASSERT checks that this holds
  // before any cut.
  ScopedPath path(dir.file("nothing"), ScopedPath::Replace);
  ASSERT_EQ(FindOfficeProgram(), "");

  for (const char* name : {"Deck.ppt", "Talk.odp", "Locked.ppt"}) {
    SCOPED_TRACE(name);
    RecordingHost host;
    // The trailing '/' marks the output argument as a folder.
    CutFileByInterval(dir.file(name), 3, dir.file("out") + "/", host);
    ASSERT_EQ(host.messages.size(), 1u) << host.allMessages();
    // One message at step 116, the step that the unreadable-source test below also expects.
    EXPECT_EQ(host.steps(), std::vector<int>{116});
    EXPECT_TRUE(host.saved.empty());
    const std::string& m = host.messages[0];
    if (std::string(name) == "Locked.ppt") {
      // A password ends it whether or not LibreOffice is there.
      EXPECT_NE(m.find("protected with a password"), std::string::npos) << m;
    } else {
      // name[0] == 'D' selects Deck.ppt; otherwise it is Talk.odp. Each message names the format
      // it detected.
      EXPECT_NE(m.find(name[0] == 'D' ? "PowerPoint 97-2003" : "OpenDocument presentation"), std::string::npos) << m;
      EXPECT_NE(m.find("libreoffice-impress"), std::string::npos) << m;
    }
  }
  // None of the three files put anything in the output folder.
  EXPECT_TRUE(sortedNamesIn(dir.file("out")).empty());
}

TEST(OfficeConversion, aDeckGoesThroughLibreOfficeOnceEachWayAndItsPiecesKeepItsExtension) {
  TempDir dir;
  // Seven slides with an interval of 3 give pieces of 3, 3 and 1. The script links this deck as
  // the result of the first conversion.
  writeDeck(plainDeck(7), dir.file("opened.pptx"));
  ScopedPath path(fakeOffice(dir, dir.file("opened.pptx")));
  fs::create_directories(dir.file("out"));
  // The upper-case .PPS extension is kept, unchanged, in every piece name.
  writeFile(dir.file("Show.PPS"), fakePowerPoint97(false));

  RecordingHost host;
  CutFileByInterval(dir.file("Show.PPS"), 3, dir.file("out") + "/", host);
  EXPECT_TRUE(host.messages.empty()) << host.allMessages();
  const std::vector<std::string> names = {"Show-0001.PPS", "Show-0002.PPS", "Show-0003.PPS"};
  ASSERT_EQ(sortedNamesIn(dir.file("out")), names);
  ASSERT_EQ(host.saved.size(), 3u);
  const int sizes[] = {3, 3, 1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(host.saved[static_cast<size_t>(i)], dir.file("out/" + names[static_cast<size_t>(i)]));
    EXPECT_EQ(summarize(dir.file("out/" + names[static_cast<size_t>(i)])).slides, sizes[i]);
  }

  const std::vector<std::string> calls = readLines(dir.file("calls.log"));
  // Exactly two runs: one converts the source, one converts all the pieces back.
  ASSERT_EQ(calls.size(), 2u);
  // The ':' after pptx shows that a filter name is passed with the target.
  EXPECT_NE(calls[0].find("--convert-to pptx:"), std::string::npos) << calls[0];
  // The show stays a show; all three pieces go in the one run.
  EXPECT_NE(calls[1].find("--convert-to pps:MS PowerPoint 97 AutoPlay"), std::string::npos) << calls[1];
  EXPECT_NE(calls[1].find("piece-0003.pptx"), std::string::npos) << calls[1];
  for (const std::string& call : calls) {
    EXPECT_NE(call.find("--headless"), std::string::npos) << call;
    EXPECT_NE(call.find("-env:UserInstallation=file:///"), std::string::npos) << call;
    // Both runs write elsewhere, so pieces reach the output folder only after they are converted
    // back.
    EXPECT_EQ(call.find(dir.path() + "/out"), std::string::npos) << "LibreOffice never writes to the output folder";
  }
}

TEST(OfficeConversion, piecesInOfficeOpenXmlNeedNoWayBackAndAnUnclearNameGetsTheFormatsExtension) {
  TempDir dir;
  // Four slides with an interval of 2 give two pieces.
  writeDeck(plainDeck(4), dir.file("opened.pptx"));
  ScopedPath path(fakeOffice(dir, dir.file("opened.pptx")));
  fs::create_directories(dir.file("xml"));
  fs::create_directories(dir.file("same"));
  writeFile(dir.file("Deck.pot"), fakePowerPoint97(false));
  writeOpenDocument(dir.file("Talk.data"), "application/vnd.oasis.opendocument.presentation");

  FormatHost xml;
  xml.format = PieceFormat::OfficeOpenXml;
  CutFileByInterval(dir.file("Deck.pot"), 2, dir.file("xml") + "/", xml);
  EXPECT_TRUE(xml.messages.empty()) << xml.allMessages();
  // The .pot source gives .potx pieces, and their main part has the template content type.
  EXPECT_EQ(sortedNamesIn(dir.file("xml")), (std::vector<std::string>{"Deck-0001.potx", "Deck-0002.potx"}));
  EXPECT_EQ(summarize(dir.file("xml/Deck-0001.potx")).mainContentType,
            "application/vnd.openxmlformats-officedocument.presentationml.template.main+xml");
  // Only the conversion of the source ran; Office Open XML pieces are written directly.
  EXPECT_EQ(readLines(dir.file("calls.log")).size(), 1u);

  RecordingHost same;
  // With an interval of 0, the whole deck comes out as a single piece.
  CutFileByInterval(dir.file("Talk.data"), 0, dir.file("same") + "/", same);
  EXPECT_TRUE(same.messages.empty()) << same.allMessages();
  // The name ending .data does not say the format, so the piece takes .odp from the detected
  // OpenDocument content.
  EXPECT_EQ(sortedNamesIn(dir.file("same")), std::vector<std::string>{"Talk-0001.odp"});
  EXPECT_NE(readLines(dir.file("calls.log")).back().find("--convert-to odp:impress8 "), std::string::npos);
}

TEST(OfficeConversion, aPieceThatDoesNotComeBackIsReportedAtTheSaveStepAndTheOthersArePlaced) {
  TempDir dir;
  writeDeck(plainDeck(5), dir.file("opened.pptx"));
  // The script refuses any input whose path contains "piece-0002", so only the second of the three
  // pieces (5 slides, interval 2) fails.
  ScopedPath path(fakeOffice(dir, dir.file("opened.pptx"), "piece-0002"));
  fs::create_directories(dir.file("out"));
  writeFile(dir.file("Deck.ppt"), fakePowerPoint97(false));

  RecordingHost host;
  CutFileByInterval(dir.file("Deck.ppt"), 2, dir.file("out") + "/", host);
  // Step 216 is where saving fails. The message uses the output name Deck-0002.ppt, not the
  // working name, and it carries the script's own words.
  EXPECT_EQ(host.steps(), std::vector<int>{216});
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_NE(host.messages[0].find("Deck-0002.ppt"), std::string::npos) << host.messages[0];
  EXPECT_NE(host.messages[0].find("source file could not be loaded"), std::string::npos) << host.messages[0];
  EXPECT_EQ(sortedNamesIn(dir.file("out")), (std::vector<std::string>{"Deck-0001.ppt", "Deck-0003.ppt"}));
  EXPECT_EQ(host.saved.size(), 2u);
}

TEST(OfficeConversion, aSourceThatLibreOfficeCannotReadIsReportedAtTheOpenStepWithItsWords) {
  TempDir dir;
  // The pattern "deck" makes the script refuse the source itself, so unused.pptx is never linked.
  ScopedPath path(fakeOffice(dir, dir.file("unused.pptx"), "deck"));
  fs::create_directories(dir.file("out"));
  writeFile(dir.file("Deck.ppt"), fakePowerPoint97(false));

  RecordingHost host;
  CutFileByInterval(dir.file("Deck.ppt"), 3, dir.file("out") + "/", host);
  ASSERT_EQ(host.steps(), std::vector<int>{116}) << host.allMessages();
  EXPECT_NE(host.messages[0].find("LibreOffice could not convert"), std::string::npos) << host.messages[0];
  EXPECT_NE(host.messages[0].find("Error: source file could not be loaded"), std::string::npos);
  EXPECT_TRUE(sortedNamesIn(dir.file("out")).empty());
}

TEST(OfficeConversion, aPieceThatCannotBeWrittenLeavesNothingBehind) {
  TempDir dir;
  writeDeck(plainDeck(2), dir.file("opened.pptx"));
  // Pieces that LibreOffice "converts" into 2 MB each: a link, so that only
  // placing them in the output folder writes that much.
  writeFile(dir.file("big"), std::string(2u << 20, 'x'));
  fs::create_directories(dir.file("bin"));
  // This script tells the two runs apart by their last argument. A source passed under a name
  // ending in lower-case deck.ppt gets the 2-slide deck; any other input gets two piece files
  // linked to `big`. A link writes almost nothing, so the script itself stays under the limit.
  writeScript(dir.file("bin/soffice"), R"(
while [ $# -gt 0 ]; do
  case "$1" in --outdir) out="$2"; shift 2;; -*) shift;; *) last="$1"; shift;; esac
done
case "$last" in
  *deck.ppt) ln -s )" + dir.file("opened.pptx") +
                                           R"( "$out/deck.pptx";;
  *) for n in 1 2; do ln -s )" + dir.file("big") +
                                           R"( "$out/piece-000$n.ppt"; done;;
esac
)");
  ScopedPath path(dir.file("bin"));
  fs::create_directories(dir.file("out"));
  writeFile(dir.file("Deck.ppt"), fakePowerPoint97(false));

  // The current limits are kept so that they can be restored right after the cut.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 1u << 20;
  // SIGXFSZ is ignored so that a write past the limit fails with an error instead of killing the
  // test process.
  auto oldSignal = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  RecordingHost host;
  CutFileByInterval(dir.file("Deck.ppt"), 1, dir.file("out") + "/", host);
  // Restored before any ASSERT, so an early return cannot leave the limit or the signal changed.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldSignal);

  // The limit stops every piece alike: one message ends the deck.
  ASSERT_EQ(host.steps(), (std::vector<int>{216}));
  EXPECT_NE(host.messages[0].find("cannot be written"), std::string::npos) << host.messages[0];
  EXPECT_NE(host.messages[0].find("the rest of the presentation is not split"), std::string::npos) << host.messages[0];
  EXPECT_TRUE(host.saved.empty());
  EXPECT_TRUE(sortedNamesIn(dir.file("out")).empty());
}

// Polls up to 200 times at 10 ms, about 2 seconds, before reporting that the process still runs.
bool processGone(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    if (!orvanta::testing::processRunning(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Retries for up to 500 × 10 ms, about 5 seconds, because the shell may not have written the file
// yet or may have written only part of it. It returns 0 on time-out, which the callers reject with
// ASSERT_GT.
pid_t waitForPidFile(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(path);
    pid_t pid = 0;
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

// A LibreOffice that starts a helper and then hangs.
OfficeRun hangingRun(const TempDir& dir, std::chrono::milliseconds limit) {
  // The shell starts `sleep 300` as its own child and waits on it. Killing only the shell would
  // leave the sleep running, so its pid shows whether the whole group ended.
  writeScript(dir.file("soffice"), "sleep 300 &\necho $! > " + dir.file("helper.pid") + "\nwait\n");
  OfficeRun run;
  run.program = dir.file("soffice");
  // The space in the folder name checks that the path is passed on intact.
  run.profileFolder = dir.file("profile with space");
  run.logFile = dir.file("log");
  run.timeLimit = limit;
  return run;
}

TEST(OfficeConversion, aLibreOfficeWithoutItsPresentationModuleIsNamedWithWhatToInstall) {
  // A LibreOffice installation (its main program beside soffice) that lacks
  // impress.xcd, the presentation module's configuration.
  TempDir dir;
  // soffice.bin beside soffice makes the folder look like an installation. share/registry is
  // created without impress.xcd.
  fs::create_directories(dir.file("office/program"));
  fs::create_directories(dir.file("office/share/registry"));
  // If the script ever runs, it creates "ran", which the test later checks for.
  writeScript(dir.file("office/program/soffice"), "touch " + dir.file("ran") + "\n");
  writeFile(dir.file("office/program/soffice.bin"), "");
  fs::create_directories(dir.file("out"));
  writeFile(dir.file("Deck.ppt"), fakePowerPoint97(false));
  {
    ScopedPath path(dir.file("office/program"));
    EXPECT_EQ(OfficePresentationModule(FindOfficeProgram()), Installed::No);
    RecordingHost host;
    CutFileByInterval(dir.file("Deck.ppt"), 3, dir.file("out") + "/", host);
    ASSERT_EQ(host.steps(), std::vector<int>{116}) << host.allMessages();
    EXPECT_NE(host.messages[0].find("without its presentation module"), std::string::npos) << host.messages[0];
    EXPECT_NE(host.messages[0].find("libreoffice-impress"), std::string::npos) << host.messages[0];
    // Said before LibreOffice is started in vain.
    EXPECT_FALSE(fs::exists(dir.file("ran")));
  }
  // With impress.xcd present, the same installation answers Yes.
  writeFile(dir.file("office/share/registry/impress.xcd"), "");
  ScopedPath path(dir.file("office/program"));
  EXPECT_EQ(OfficePresentationModule(FindOfficeProgram()), Installed::Yes);
  // A stand-in that is no installation says nothing either way.
  ScopedPath standIn(fakeOffice(dir, dir.file("none.pptx")));
  EXPECT_EQ(OfficePresentationModule(FindOfficeProgram()), Installed::Unknown);
}

TEST(OfficeProcess, anOverrunEndsTheWholeProcessGroup) {
  TempDir dir;
  // The 500 ms limit ends the run long before the 300-second sleep would.
  const OfficeRun run = hangingRun(dir, std::chrono::milliseconds(500));
  try {
    RunOffice(run);
    FAIL() << "a hanging LibreOffice must fail the run";
  } catch (const Failure& f) {
    EXPECT_NE(std::string(f.what()).find("did not finish"), std::string::npos) << f.what();
  }
  // The pid file is read after RunOffice has returned. The helper must vanish within about 2
  // seconds to show that the group was ended.
  const pid_t helper = waitForPidFile(dir.file("helper.pid"));
  ASSERT_GT(helper, 0);
  EXPECT_TRUE(processGone(helper));
}

TEST(OfficeProcess, endingTheRunsFromElsewhereStopsAConversionAtOnce) {
  TempDir dir;
  // The ten-minute limit means that only EndOfficeRuns can end this run within the test's time.
  const OfficeRun run = hangingRun(dir, std::chrono::minutes(10));
  std::string failure;
  // Set by the thread once RunOffice has returned, so the loop below stops retrying.
  std::atomic<bool> ended{false};
  std::thread converter([&] {
    try {
      RunOffice(run);
    } catch (const Failure& f) {
      failure = f.what();
    }
    ended = true;
  });
  const pid_t helper = waitForPidFile(dir.file("helper.pid"));
  // Again until it takes: the run registers itself just after the start.
  for (int i = 0; i < 500 && !ended; ++i) {
    EndOfficeRuns();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  converter.join();
  ASSERT_GT(helper, 0);
  EXPECT_TRUE(processGone(helper));
  // Ending the run from outside is reported as "ended abnormally", not as a time-out.
  EXPECT_NE(failure.find("ended abnormally"), std::string::npos) << failure;
}

// A name for the opposite check, so the expectations below read as being alive.
bool processAlive(pid_t pid) { return orvanta::testing::processRunning(pid); }

TEST(OfficeProcess, aCutsCancelFlagEndsItsOwnConversionAndNoOther) {
  TempDir first, second;
  std::atomic<bool> cancelFirst{false}, cancelSecond{false};
  // Each run has its own folder and pid file, so the two helpers can be told apart.
  OfficeRun runs[2] = {hangingRun(first, std::chrono::minutes(10)), hangingRun(second, std::chrono::minutes(10))};
  runs[0].cancel = &cancelFirst;
  runs[1].cancel = &cancelSecond;
  std::string failures[2];
  std::optional<FailureKind> kinds[2];
  std::atomic<int> ended{0};
  auto convert = [&](int i) {
    try {
      RunOffice(runs[i]);
    } catch (const Failure& f) {
      failures[i] = f.what();
      kinds[i] = f.kind();
    }
    ++ended;
  };
  std::thread a(convert, 0), b(convert, 1);
  // Both helpers must be running before the first flag is set, or the cancel could come before the
  // run has started.
  const pid_t helpers[2] = {waitForPidFile(first.file("helper.pid")), waitForPidFile(second.file("helper.pid"))};
  cancelFirst = true;
  a.join();
  ASSERT_GT(helpers[0], 0);
  ASSERT_GT(helpers[1], 0);
  EXPECT_TRUE(processGone(helpers[0]));
  EXPECT_EQ(failures[0], kOfficeEndedForStop);
  EXPECT_EQ(kinds[0], FailureKind::Stopped);
  // The other cut's LibreOffice works on.
  EXPECT_EQ(ended.load(), 1);
  EXPECT_TRUE(processAlive(helpers[1]));
  // The second run ends in the same way with its own flag.
  cancelSecond = true;
  b.join();
  EXPECT_TRUE(processGone(helpers[1]));
  EXPECT_EQ(failures[1], kOfficeEndedForStop);
}

TEST(OfficeProcess, aSessionWaitingForLibreOfficeEndsWithItsCutsStop) {
  TempDir dir;
  writeScript(dir.file("office"), "sleep 300 &\necho $! > " + dir.file("helper.pid") + "\nwait\n");
  std::atomic<bool> cancel{false};
  // The session is constructed with the command line, a log path and the cancel flag. The script
  // starts a helper and never writes a line.
  OfficeSession session({dir.file("office")}, dir.file("log"), &cancel);
  const pid_t helper = waitForPidFile(dir.file("helper.pid"));
  ASSERT_GT(helper, 0);
  // The stop comes while the session waits for a line that never comes.
  std::thread stopper([&] {
    // The 200 ms delay makes sure that receive is already waiting when the flag is set.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel = true;
  });
  try {
    // The ten-minute deadline means that only the cancel flag can end this wait.
    session.receive(std::chrono::steady_clock::now() + std::chrono::minutes(10));
    ADD_FAILURE() << "a stopped cut must not go on hearing LibreOffice";
  } catch (const Failure& f) {
    EXPECT_STREQ(f.what(), kOfficeEndedForStop);
  }
  stopper.join();
  // The helper must be gone as well, so the stop ended the whole process group.
  EXPECT_TRUE(processGone(helper));
}

TEST(OfficeProcess, theProgramIsFoundOnlyInAbsoluteFoldersOfThePath) {
  TempDir dir;
  fs::create_directories(dir.file("a"));
  fs::create_directories(dir.file("b"));
  // An soffice without the execute bit does not count.
  writeFile(dir.file("a/soffice"), "not executable");
  writeScript(dir.file("b/soffice"), "exit 0\n");
  {
    // The empty entry and "relative" are not absolute folders and are skipped, and a's soffice
    // cannot run, so the program is found in b.
    ScopedPath path(dir.file("a") + "::relative:" + dir.file("b"), ScopedPath::Replace);
    EXPECT_EQ(FindOfficeProgram(), dir.file("b/soffice"));
  }
  {
    ScopedPath path(dir.file("a"), ScopedPath::Replace);
    // With only a on PATH, nothing runnable is found, and the result is an empty string.
    EXPECT_EQ(FindOfficeProgram(), "");
  }
  EXPECT_EQ(FileUrl("/tmp/a b/ü"), "file:///tmp/a%20b/%C3%BC");
}

}  // namespace

namespace {

// A private folder is known for ours by its name and its owner's mark, and
// for dead by the mark's lock being free: only then does a later run remove
// it. A folder of the same form whose owner lives, one without the mark and
// names of another form stay.
TEST(OfficeProcess, aPrivateFolderWhoseOwnerIsGoneIsRemovedByALaterRunAndNothingElse) {
  TempDir dir;
  // TMPDIR is pointed at the test folder so that MakePrivateFolder both creates and sweeps there.
  // The old value is restored, or TMPDIR is unset again.
  const char* before = std::getenv("TMPDIR");
  const std::string saved = before ? before : "";
  setenv("TMPDIR", dir.path().c_str(), 1);
  // Builds a folder shaped like a used profile. The owner's mark file is added only when `marked`
  // is set.
  const auto folder = [&](const std::string& name, bool marked) {
    fs::create_directories(dir.file(name + "/profile"));
    std::ofstream(dir.file(name + "/profile/registrymodifications.xcu")) << "x";
    if (marked) std::ofstream(dir.file(name + "/.orvanta-owner")) << "";
  };
  // Only Dead01 is expected to go. Live01 is locked, Old001 has no mark, and "mine" (4 characters)
  // and Dead02x (7) differ in name length from the six-character forms.
  folder("orvanta-Dead01", true);
  folder("orvanta-Live01", true);
  folder("orvanta-Old001", false);
  folder("orvanta-mine", true);
  folder("orvanta-Dead02x", true);
  // O_CLOEXEC keeps the descriptor out of any child process. flock locks belong to an open file
  // description, so a separate open by the sweep cannot take this lock.
  const int live = ::open(dir.file("orvanta-Live01/.orvanta-owner").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);

  // The lock on Live01 is held for the whole sweep and released just after it.
  const std::string made = MakePrivateFolder();
  ::close(live);
  if (before) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  // The new folder is made directly in TMPDIR.
  EXPECT_EQ(fs::path(made).parent_path(), fs::path(dir.path()));
  EXPECT_TRUE(fs::exists(made + "/.orvanta-owner"));
  std::vector<std::string> expected{"orvanta-Dead02x", "orvanta-Live01", "orvanta-Old001", "orvanta-mine",
                                    fs::path(made).filename().string()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sortedNamesIn(dir.path()), expected);
  // Its own mark is held: to another run it is alive.
  const int mark = ::open((made + "/.orvanta-owner").c_str(), O_RDONLY | O_CLOEXEC);
  // A non-blocking try on a new descriptor fails because the folder's own mark is already locked,
  // so a later sweep would keep it.
  EXPECT_NE(::flock(mark, LOCK_EX | LOCK_NB), 0);
  ::close(mark);
  // The folder the run made is removed completely.
  RemovePrivateFolder(made);
  EXPECT_FALSE(fs::exists(made));
}

}  // namespace
