#pragma once
// Output naming and the small path functions it rests on. Paths are plain
// UTF-8 texts split at the last separator; the separator is a parameter so
// that Windows-style examples ("C:\Talks\Deck.pptx") and POSIX paths follow
// the same rules.

#include <cstdint>
#include <string>

namespace orvanta {

inline constexpr char kNativeSeparator = '/';

// Up to and including the last separator; empty when there is none.
// Fails with an overflow when that separator lies beyond character 32,767.
std::string GetFolderPath(const std::string& path, char sep = kNativeSeparator);
// After the last separator; the whole text when there is none.
std::string GetFileName(const std::string& path, char sep = kNativeSeparator);
// Before the last "."; fails (invalid argument) when there is no ".", and with
// an overflow when the "." lies beyond character 32,767.
std::string StripExtension(const std::string& name);
// After the last "."; the whole text when there is none. Fails with an
// overflow when the text has 32,767 characters or more.
std::string GetExtension(const std::string& name);
// Decimal digits with "0"s in front up to `width` digits; never cut.
std::string ZeroPad(std::int32_t number, std::int32_t width);
// Folder + base + "-" + ZeroPad(piece, 4) + "." + extension.
std::string BuildOutputName(const std::string& sourcePath, std::int32_t pieceNumber, char sep = kNativeSeparator);
// Every two separators in a row become one, in one pass from the left over
// non-overlapping pairs (three in a row become two).
std::string CollapseDoubledSeparators(const std::string& path, char sep = kNativeSeparator);

// True when the path's last-change time can be read; never fails.
bool FileExists(const std::string& path);
// Deletes a file; every failure is ignored.
void DeleteFileQuietly(const std::string& path);

}  // namespace orvanta
