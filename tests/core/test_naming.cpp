/*
 * Tests the helpers that turn a source path into the names of its pieces, and the helpers around
 * them. BuildOutputName puts "-" and a number padded to four digits before the extension of the
 * file name part, where the file name follows the last separator passed in and the extension
 * follows the last dot. Positions are counted in characters, with each byte that is not valid
 * UTF-8 counted once; positions past 32,767, and for GetExtension texts of 32,767 characters or
 * more, throw Failure with "Overflow", while a missing dot throws "Invalid procedure call or
 * argument". ZeroPad, CollapseDoubledSeparators, FileExists and DeleteFileQuietly are tested
 * alongside, the last two in a fresh temporary folder for each test.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>

#include "error_trap.h"
#include "naming.h"

namespace orvanta {
namespace {

namespace fs = std::filesystem;

// Every helper takes the separator as an argument, so both the backslash and the slash conventions
// are tested on the same machine.
constexpr char kBackslash = '\\';
constexpr char kSlash = '/';

// Builds the long texts for the limit tests; Repeat("é", 3) is three characters but six bytes.
std::string Repeat(const std::string& unit, std::size_t times) {
  std::string text;
  text.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

// Expects `call` to fail with an orvanta::Failure whose description is `what`.
template <class F>
void ExpectFailure(F&& call, const std::string& what) {
  // Exceptions of other types are not caught here and fail the test through googletest; a call
  // that returns normally is recorded as a failure.
  try {
    call();
    ADD_FAILURE() << "expected a failure \"" << what << "\"";
  } catch (const Failure& failure) {
    // The description must match exactly, so the two texts below are part of what is tested.
    EXPECT_EQ(std::string(failure.what()), what);
  }
}

const std::string kOverflow = "Overflow";
const std::string kInvalidArgument = "Invalid procedure call or argument";

// ---------------------------------------------------------------------------
// Output names

struct OutputNameCase {
  char sep;
  const char* source;
  std::int32_t piece;
  const char* expected;
};

TEST(BuildOutputName, namesPiecesAfterTheSource) {
  // Numbers are padded to four digits but never cut: 12 gives -0012, while 10000 keeps all five
  // digits. The number goes before the last dot of the file name, so Q3.review.ppt gives
  // Q3.review-0002.ppt, and an empty base (.pptx) or an empty extension (Deck.) is kept as it is.
  const OutputNameCase cases[] = {
      {kBackslash, "C:\\Talks\\Deck.pptx", 1, "C:\\Talks\\Deck-0001.pptx"},
      {kBackslash, "C:\\Talks\\Deck.pptx", 12, "C:\\Talks\\Deck-0012.pptx"},
      {kBackslash, "C:\\Talks\\Deck.pptx", 10000, "C:\\Talks\\Deck-10000.pptx"},
      {kBackslash, "C:\\Talks\\Q3.review.ppt", 2, "C:\\Talks\\Q3.review-0002.ppt"},
      {kBackslash, "Deck.pptx", 3, "Deck-0003.pptx"},
      {kBackslash, "C:\\Talks\\.pptx", 1, "C:\\Talks\\-0001.pptx"},
      {kBackslash, "C:\\Talks\\Deck.", 1, "C:\\Talks\\Deck-0001."},
      {kBackslash, "\\\\server\\share\\Deck.pptx", 5, "\\\\server\\share\\Deck-0005.pptx"},
      {kBackslash, "C:\\Talks\\DECK.PpTx", 1, "C:\\Talks\\DECK-0001.PpTx"},
      {kBackslash, "C:\\Vorträge\\Übersicht.pptx", 9, "C:\\Vorträge\\Übersicht-0009.pptx"},
      // With "\" as separator, "/" is an ordinary character of the file name.
      {kBackslash, "/srv/My.Folder/Deck", 1, "/srv/My-0001.Folder/Deck"},

      {kSlash, "/home/ann/Talks/Deck.pptx", 1, "/home/ann/Talks/Deck-0001.pptx"},
      {kSlash, "/home/ann/Talks/Deck.pptx", 12, "/home/ann/Talks/Deck-0012.pptx"},
      {kSlash, "/home/ann/Talks/Deck.pptx", 10000, "/home/ann/Talks/Deck-10000.pptx"},
      {kSlash, "/home/ann/Q3.review.ppt", 2, "/home/ann/Q3.review-0002.ppt"},
      {kSlash, "Deck.pptx", 3, "Deck-0003.pptx"},
      {kSlash, "/home/ann/.pptx", 1, "/home/ann/-0001.pptx"},
      {kSlash, "//server/share/Deck.pptx", 5, "//server/share/Deck-0005.pptx"},
      {kSlash, "/Deck.pptx", std::numeric_limits<std::int32_t>::max(), "/Deck-2147483647.pptx"},
      {kSlash, "C:\\My.Folder\\Deck", 1, "C:\\My-0001.Folder\\Deck"},
  };
  // With "/" as separator, C:\My.Folder\Deck has no folder part, so its only dot, inside
  // My.Folder, is where the number goes.
  for (const OutputNameCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "sep=" << c.sep << " source=" << c.source << " piece=" << c.piece);
    EXPECT_EQ(BuildOutputName(c.source, c.piece, c.sep), c.expected);
  }
}

TEST(BuildOutputName, failsWhenTheFileNameHasNoDot) {
  // A dot in the folder part does not count, so C:\My.Folder\Deck still fails; an empty text, or
  // one ending in a separator, has an empty file name and fails as well.
  const struct {
    char sep;
    const char* source;
  } cases[] = {
      {kBackslash, "C:\\Talks\\Deck"}, {kBackslash, "C:\\My.Folder\\Deck"},  // only the file name part is searched
      {kBackslash, "C:\\Talks\\"},     {kBackslash, ""},
      {kSlash, "/home/ann/Deck"},      {kSlash, "/home/my.folder/Deck"},
      {kSlash, "/home/ann/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "sep=" << c.sep << " source=" << c.source);
    // Each of these fails with the invalid-argument message, not with Overflow.
    ExpectFailure([&] { BuildOutputName(c.source, 1, c.sep); }, kInvalidArgument);
  }
}

// An Overflow raised inside a helper reaches the caller unchanged; in the first case the separator
// is character 32,768, and in the second the file name is 32,763 + 5 = 32,768 characters long,
// with its dot at character 32,764.
TEST(BuildOutputName, passesOverflowsOfItsPartsOn) {
  // Folder separator beyond the 16-bit position.
  ExpectFailure([] { BuildOutputName(Repeat("a", 32767) + "\\Deck.pptx", 1, kBackslash); }, kOverflow);
  // A file name of 32,768 characters: its "." is within reach, but the name as
  // a whole is too long for the extension.
  ExpectFailure([] { BuildOutputName("/talks/" + Repeat("a", 32763) + ".pptx", 1, kSlash); }, kOverflow);
}

// The cutter keeps only the file name of the output name, puts the output
// folder and one separator in front, and collapses doubled separators.
TEST(BuildOutputName, composesWithOutputFolderAsTheCutterUsesIt) {
  // Mirrors the cutter: GetFileName drops the source's folder, and collapsing removes the doubled
  // separator left behind when the output folder already ends in one.
  const struct {
    char sep;
    const char* source;
    const char* outputFolder;
    const char* expected;
  } cases[] = {
      {kBackslash, "C:\\Talks\\Deck.pptx", "D:\\Out", "D:\\Out\\Deck-0001.pptx"},
      {kBackslash, "C:\\Talks\\Deck.pptx", "D:\\Out\\", "D:\\Out\\Deck-0001.pptx"},
      {kSlash, "/home/ann/Talks/Deck.pptx", "/home/ann/out", "/home/ann/out/Deck-0001.pptx"},
      {kSlash, "/home/ann/Talks/Deck.pptx", "/home/ann/out/", "/home/ann/out/Deck-0001.pptx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "sep=" << c.sep << " folder=" << c.outputFolder);
    const std::string joined =
        std::string(c.outputFolder) + c.sep + GetFileName(BuildOutputName(c.source, 1, c.sep), c.sep);
    EXPECT_EQ(CollapseDoubledSeparators(joined, c.sep), c.expected);
  }
}

// ---------------------------------------------------------------------------
// Path splitting

TEST(PathSplitting, folderAndFileNameSplitAtTheLastSeparator) {
  // The folder part keeps its trailing separator, and a text without a separator of the given kind
  // is all file name: with backslash as separator, C:/Talks/Deck.pptx has an empty folder.
  const struct {
    char sep;
    const char* path;
    const char* folder;
    const char* file;
  } cases[] = {
      {kBackslash, "C:\\Talks\\Deck.pptx", "C:\\Talks\\", "Deck.pptx"},
      {kBackslash, "\\\\server\\share\\Deck.pptx", "\\\\server\\share\\", "Deck.pptx"},
      {kBackslash, "C:\\Talks\\", "C:\\Talks\\", ""},
      {kBackslash, "Deck.pptx", "", "Deck.pptx"},
      {kBackslash, "", "", ""},
      {kBackslash, "C:/Talks/Deck.pptx", "", "C:/Talks/Deck.pptx"},
      {kSlash, "/home/ann/Deck.pptx", "/home/ann/", "Deck.pptx"},
      {kSlash, "//server/share/Deck.pptx", "//server/share/", "Deck.pptx"},
      {kSlash, "/home/ann/", "/home/ann/", ""},
      {kSlash, "/", "/", ""},
      {kSlash, "Deck.pptx", "", "Deck.pptx"},
      {kSlash, "C:\\Talks\\Deck.pptx", "", "C:\\Talks\\Deck.pptx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "sep=" << c.sep << " path=" << c.path);
    EXPECT_EQ(GetFolderPath(c.path, c.sep), c.folder);
    EXPECT_EQ(GetFileName(c.path, c.sep), c.file);
  }
}

// These two helpers take no separator, so the last dot anywhere in the text counts, even one after
// a backslash: a\b.c\d.e splits into a\b.c\d and e. A lone dot gives an empty base and an empty
// extension.
TEST(PathSplitting, baseAndExtensionSplitAtTheLastDot) {
  const struct {
    const char* name;
    const char* base;
    const char* extension;
  } cases[] = {
      {"Deck.pptx", "Deck", "pptx"},
      {"Q3.review.ppt", "Q3.review", "ppt"},
      {".pptx", "", "pptx"},
      {"Deck.", "Deck", ""},
      {".", "", ""},
      {"Übersicht.pptx", "Übersicht", "pptx"},
      {"a\\b.c\\d.e", "a\\b.c\\d", "e"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StripExtension(c.name), c.base);
    EXPECT_EQ(GetExtension(c.name), c.extension);
  }
}

// Without a dot, GetExtension returns the whole text, while StripExtension throws the
// invalid-argument failure.
TEST(PathSplitting, withoutDotExtensionIsTheWholeTextAndStripFails) {
  for (const char* name : {"Deck", "", "C:\\Talks\\Deck"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(GetExtension(name), name);
    ExpectFailure([&] { StripExtension(name); }, kInvalidArgument);
  }
}

// ---------------------------------------------------------------------------
// 16-bit positions, counted in characters (code points), not bytes

TEST(SixteenBitPositions, folderSeparatorMayStandAtCharacter32767ButNotBeyond) {
  for (char sep : {kBackslash, kSlash}) {
    SCOPED_TRACE(testing::Message() << "sep=" << sep);
    // 32,766 characters followed by the separator put it at character 32,767, the last position
    // allowed; one more character makes it overflow.
    const std::string atLimit = Repeat("a", 32766) + sep;
    EXPECT_EQ(GetFolderPath(atLimit + "Deck.pptx", sep), atLimit);
    ExpectFailure([&] { GetFolderPath(Repeat("a", 32767) + sep + "x", sep); }, kOverflow);

    // What follows the last separator does not count.
    EXPECT_EQ(GetFolderPath(std::string("a") + sep + Repeat("b", 40000), sep), std::string("a") + sep);
    // The file name part has no such limit.
    EXPECT_EQ(GetFileName(Repeat("a", 40000) + sep + "Deck.pptx", sep), "Deck.pptx");
    // Without a separator there is no position to overflow.
    EXPECT_EQ(GetFolderPath(Repeat("a", 40000), sep), "");
  }
}

TEST(SixteenBitPositions, multiByteCharactersCountOnce) {
  // "é" has two bytes, "€" three, "😀" four.
  EXPECT_EQ(GetFolderPath(Repeat("é", 32766) + "/x", kSlash).size(), 2u * 32766 + 1);
  EXPECT_EQ(GetFolderPath(Repeat("😀", 32766) + "\\x", kBackslash).size(), 4u * 32766 + 1);
  ExpectFailure([] { GetFolderPath(Repeat("€", 32767) + "/x", kSlash); }, kOverflow);

  // StripExtension allows the dot at character 32,767 but not at 32,768, even when the characters
  // take three bytes each.
  EXPECT_EQ(StripExtension(Repeat("é", 32766) + ".pptx"), Repeat("é", 32766));
  ExpectFailure([] { StripExtension(Repeat("€", 32767) + ".pptx"); }, kOverflow);

  // 32,761 + 5 = 32,766 characters, though 65,527 bytes.
  EXPECT_EQ(GetExtension(Repeat("é", 32761) + ".pptx"), "pptx");
  ExpectFailure([] { GetExtension(Repeat("é", 32762) + ".pptx"); }, kOverflow);
}

TEST(SixteenBitPositions, bytesThatAreNotUtf8CountOneCharacterEach) {
  // Bytes that do not form valid UTF-8 count one character each, so 32,767 of them put the slash
  // at character 32,768.
  ExpectFailure([] { GetFolderPath(Repeat("\xff", 32767) + "/x", kSlash); }, kOverflow);
  ExpectFailure([] { GetFolderPath(Repeat("\x80", 32767) + "/x", kSlash); }, kOverflow);
  // A lead byte without its continuation bytes is one character; the bytes
  // after it are not taken as its continuation.
  EXPECT_EQ(GetFolderPath(Repeat("\xe2", 32766) + "/x", kSlash), Repeat("\xe2", 32766) + "/");
  ExpectFailure([] { GetFolderPath(Repeat("\xe2", 32767) + "/x", kSlash); }, kOverflow);
}

TEST(SixteenBitPositions, dotMayStandAtCharacter32767ButNotBeyond) {
  // The same limit applies to the dot: 32,766 letters put it at character 32,767.
  EXPECT_EQ(StripExtension(Repeat("a", 32766) + ".pptx"), Repeat("a", 32766));
  ExpectFailure([] { StripExtension(Repeat("a", 32767) + ".pptx"); }, kOverflow);
  // A missing "." is an invalid argument even in a long text.
  ExpectFailure([] { StripExtension(Repeat("a", 40000)); }, kInvalidArgument);
}

// GetExtension's limit is on the length of the whole text, not on a position: 32,766 characters
// pass and 32,767 fail whether or not there is a dot, and a dot near the start does not save a
// long text.
TEST(SixteenBitPositions, extensionFailsFrom32767Characters) {
  EXPECT_EQ(GetExtension(Repeat("a", 32761) + ".pptx"), "pptx");  // 32,766 characters
  EXPECT_EQ(GetExtension(Repeat("a", 32766)), Repeat("a", 32766));
  ExpectFailure([] { GetExtension(Repeat("a", 32762) + ".pptx"); }, kOverflow);
  ExpectFailure([] { GetExtension(Repeat("a", 32767)); }, kOverflow);
  ExpectFailure([] { GetExtension("Deck.p" + Repeat("a", 40000)); }, kOverflow);
}

// ---------------------------------------------------------------------------
// ZeroPad

TEST(ZeroPad, padsToWidthAndNeverCuts) {
  // The width is only a minimum: numbers wider than it, and widths of zero or below, come back
  // unpadded. A negative number's sign counts toward the width and the zeros go in front of it, so
  // -5 at width 4 gives 00-5.
  const struct {
    std::int32_t number;
    std::int32_t width;
    const char* expected;
  } cases[] = {
      {7, 4, "0007"},
      {9999, 4, "9999"},
      {10000, 4, "10000"},
      {0, 4, "0000"},
      {42, 6, "000042"},
      {1, 1, "1"},
      {12, 0, "12"},
      {12, -3, "12"},
      {std::numeric_limits<std::int32_t>::max(), 4, "2147483647"},
      // The width counts characters, so a minus sign takes one of them.
      {-5, 4, "00-5"},
      {-1234, 4, "-1234"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number << " to width " << c.width);
    EXPECT_EQ(ZeroPad(c.number, c.width), c.expected);
  }
}

// ---------------------------------------------------------------------------
// Doubled separators

TEST(CollapseDoubledSeparators, pairsFromTheLeftBecomeOne) {
  // Scanning from the left, each pair of separators becomes one and a leftover single one stays,
  // so five become three; this also turns the leading pair of a UNC path into one. The other
  // separator is left alone.
  const struct {
    char sep;
    const char* path;
    const char* expected;
  } cases[] = {
      {kBackslash, "D:\\Out\\\\Deck-0001.pptx", "D:\\Out\\Deck-0001.pptx"},
      {kBackslash, "a\\\\\\b", "a\\\\b"},        // three become two
      {kBackslash, "a\\\\\\\\b", "a\\\\b"},      // four become two
      {kBackslash, "a\\\\\\\\\\b", "a\\\\\\b"},  // five become three
      {kBackslash, "\\\\server\\share\\", "\\server\\share\\"},
      {kBackslash, "D:\\Out\\\\", "D:\\Out\\"},
      {kBackslash, "a\\\\b\\\\c", "a\\b\\c"},
      {kBackslash, "C:\\Talks\\Deck.pptx", "C:\\Talks\\Deck.pptx"},
      {kBackslash, "a//b", "a//b"},
      {kBackslash, "\\", "\\"},
      {kBackslash, "", ""},
      {kSlash, "/home/ann//Deck-0001.pptx", "/home/ann/Deck-0001.pptx"},
      {kSlash, "a///b", "a//b"},
      {kSlash, "a////b", "a//b"},
      {kSlash, "//srv/x", "/srv/x"},
      {kSlash, "C:\\\\x", "C:\\\\x"},
      {kSlash, "/", "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "sep=" << c.sep << " path=" << c.path);
    EXPECT_EQ(CollapseDoubledSeparators(c.path, c.sep), c.expected);
  }
}

// ---------------------------------------------------------------------------
// File system

class FileSystemTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "orvanta-naming-XXXXXX").string();
    // mkdtemp replaces XXXXXX with a unique suffix and creates the folder; a failed ASSERT here
    // stops the test before its body runs.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Removal errors are swallowed, so cleanup never throws.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // Writes a small non-empty file into the test's folder and returns its full path.
  std::string WriteFile(const std::string& name) {
    const fs::path path = dir_ / name;
    std::ofstream(path) << "slides";
    return path.string();
  }

  fs::path dir_;
};

TEST_F(FileSystemTest, fileExistsOnlyForReadablePaths) {
  const std::string file = WriteFile("Deck.pptx");
  EXPECT_TRUE(FileExists(file));
  // A folder counts as existing, not only a file.
  EXPECT_TRUE(FileExists(dir_.string()));

  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists((dir_ / "Missing.pptx").string()));
  EXPECT_FALSE(FileExists((dir_ / "missing-folder" / "Deck.pptx").string()));
  // Everything after a NUL would be lost on the way to the system, which
  // would then answer for the existing file in front of it.
  EXPECT_FALSE(FileExists(file + std::string(1, '\0') + "x"));
  // A time of last change far from today is still a time.
  for (std::int64_t seconds : {std::int64_t{-5000000000}, std::int64_t{17000000000}}) {
    SCOPED_TRACE(seconds);
    // -5,000,000,000 and 17,000,000,000 seconds both lie outside a signed 32-bit time, one before
    // 1970 and one after; the access time and the change time are both set to the value.
    const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_TRUE(FileExists(file));
  }
}

TEST_F(FileSystemTest, deleteFileQuietlyRemovesAFile) {
  const std::string file = WriteFile("Slide-picture.png");
  ASSERT_TRUE(fs::exists(file));
  DeleteFileQuietly(file);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(FileSystemTest, deleteFileQuietlyIgnoresWhatItCannotDelete) {
  const std::string missing = (dir_ / "Missing.png").string();
  // A missing file, an empty path and a path under a missing folder all pass without an exception.
  EXPECT_NO_THROW(DeleteFileQuietly(missing));
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_NO_THROW(DeleteFileQuietly(""));
  EXPECT_NO_THROW(DeleteFileQuietly((dir_ / "missing-folder" / "x.png").string()));

  const std::string kept = WriteFile("kept.png");
  // A path holding a NUL must not reach the system cut short, or the call would delete kept.png.
  EXPECT_NO_THROW(DeleteFileQuietly(kept + std::string(1, '\0') + "x"));
  EXPECT_TRUE(fs::exists(kept));
}

TEST_F(FileSystemTest, deleteFileQuietlyLeavesFoldersAndLinkTargets) {
  const fs::path empty = dir_ / "empty";
  const fs::path full = dir_ / "full";
  fs::create_directory(empty);
  fs::create_directory(full);
  std::ofstream(full / "Deck.pptx") << "slides";

  // Folders, whether empty or full, are left as they are.
  DeleteFileQuietly(empty.string());
  DeleteFileQuietly(full.string());
  EXPECT_TRUE(fs::is_directory(empty));
  EXPECT_TRUE(fs::exists(full / "Deck.pptx"));

  const std::string target = WriteFile("target.pptx");
  const fs::path link = dir_ / "link.pptx";
  fs::create_symlink(target, link);
  // The link itself is removed, while the file it points to stays.
  DeleteFileQuietly(link.string());
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_TRUE(fs::exists(target));
}

}  // namespace
}  // namespace orvanta
