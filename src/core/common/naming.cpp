#include "naming.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <string_view>
#include <utility>

#include "error_trap.h"

namespace orvanta {

namespace {

// Positions in the folder and extension functions are 16-bit signed: a
// separator beyond them fails with an overflow, as it did for users of the
// first platform, instead of yielding a name.
constexpr std::size_t kLargest16BitPosition = 32767;

constexpr const char* kOverflow = "Overflow";
constexpr const char* kInvalidArgument = "Invalid procedure call or argument";

bool IsContinuationByte(unsigned char byte) { return (byte & 0xC0u) == 0x80u; }

// Characters are Unicode code points of the UTF-8 text. A byte that does not
// start a well-formed sequence counts as one character on its own, as a
// decoder would turn it into one replacement character.
std::size_t CountCharacters(std::string_view text) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    if (lead >= 0xC2u && lead <= 0xDFu) {
      length = 2;
    } else if (lead >= 0xE0u && lead <= 0xEFu) {
      length = 3;
    } else if (lead >= 0xF0u && lead <= 0xF4u) {
      length = 4;
    }
    bool wellFormed = i + length <= text.size();
    for (std::size_t k = 1; wellFormed && k < length; ++k) {
      wellFormed = IsContinuationByte(static_cast<unsigned char>(text[i + k]));
    }
    i += wellFormed ? length : 1;
    ++count;
  }
  return count;
}

// A UTF-8 text never has more characters than bytes, so short texts need no
// counting.
bool HasMoreCharactersThan(std::string_view text, std::size_t limit) {
  return text.size() > limit && CountCharacters(text) > limit;
}

// `index` is the byte offset of an ASCII separator, so the prefix up to and
// including it ends on a character boundary.
void CheckSeparatorPosition(std::string_view text, std::size_t index) {
  if (HasMoreCharactersThan(text.substr(0, index + 1), kLargest16BitPosition)) {
    throw Failure(kOverflow);
  }
}

}  // namespace

std::string GetFolderPath(const std::string& path, char sep) {
  const std::size_t last = path.rfind(sep);
  if (last == std::string::npos) {
    return {};
  }
  CheckSeparatorPosition(path, last);
  return path.substr(0, last + 1);
}

std::string GetFileName(const std::string& path, char sep) {
  const std::size_t last = path.rfind(sep);
  if (last == std::string::npos) {
    return path;
  }
  return path.substr(last + 1);
}

std::string StripExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    throw Failure(kInvalidArgument);
  }
  CheckSeparatorPosition(name, dot);
  return name.substr(0, dot);
}

std::string GetExtension(const std::string& name) {
  // The length itself must fit below the 16-bit limit, whether or not the
  // text has a "." at all.
  if (HasMoreCharactersThan(name, kLargest16BitPosition - 1)) {
    throw Failure(kOverflow);
  }
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    return name;
  }
  return name.substr(dot + 1);
}

std::string ZeroPad(std::int32_t number, std::int32_t width) {
  std::string text = std::to_string(number);
  // A minus sign counts as one of the characters, so -5 to width 4 is "00-5".
  const auto length = static_cast<std::int64_t>(text.size());
  if (length < width) {
    text.insert(std::size_t{0}, static_cast<std::size_t>(width - length), '0');
  }
  return text;
}

std::string BuildOutputName(const std::string& sourcePath, std::int32_t pieceNumber, char sep) {
  // Each part is taken in turn so that the first failing one is the one the
  // caller sees.
  std::string folder = GetFolderPath(sourcePath, sep);
  const std::string name = GetFileName(sourcePath, sep);
  const std::string base = StripExtension(name);
  const std::string extension = GetExtension(name);

  std::string result = std::move(folder);
  result += base;
  result += '-';
  result += ZeroPad(pieceNumber, 4);
  result += '.';
  result += extension;
  return result;
}

std::string CollapseDoubledSeparators(const std::string& path, char sep) {
  std::string result;
  result.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    result += path[i];
    if (path[i] == sep && i + 1 < path.size() && path[i + 1] == sep) {
      ++i;
    }
  }
  return result;
}

bool FileExists(const std::string& path) {
  // The operating system would stop reading at a NUL and answer for a
  // different, shorter path.
  if (path.empty() || path.find('\0') != std::string::npos) {
    return false;
  }
  // stat rather than std::filesystem::last_write_time: it needs no memory,
  // so it cannot fail, and it reads any time a file system holds, where the
  // library refuses times beyond its clock's range (a file dated 2500 would
  // count as missing and the window would wait for it forever).
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

void DeleteFileQuietly(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    return;
  }
  // unlink rather than std::filesystem::remove: it refuses directories, even
  // empty ones, and removes a symbolic link without touching its target.
  static_cast<void>(::unlink(path.c_str()));
}

}  // namespace orvanta
