#include "opc_package.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <utility>

#include "error_trap.h"
#include "file_checks.h"
#include "xml_util.h"

namespace orvanta::opc {

Limits& defaultLimits() {
  static Limits limits;
  return limits;
}

void PinLocalTimeZone() {
  if (!std::getenv("TZ")) ::setenv("TZ", ":/etc/localtime", 0);
}

namespace {
inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string foldCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

bool equalsFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;  // nearly always, when the names are equal at all
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

namespace {
// Eight bytes at once with 'A' to 'Z' made lower case: the bytes whose low
// seven bits lie in that range and whose top bit is clear get 0x20.
std::uint64_t lowerAscii8(std::uint64_t x) {
  constexpr std::uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
  const std::uint64_t low7 = x & ~high;
  const std::uint64_t atLeastA = low7 + ones * (0x80 - 'A');
  const std::uint64_t aboveZ = low7 + ones * (0x80 - 'Z' - 1);
  return x | (((atLeastA ^ aboveZ) & ~x & high) >> 2);
}
std::uint64_t mix(std::uint64_t h, std::uint64_t w) {
  h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
  return h ^ (h >> 31);
}
}  // namespace

std::size_t FoldedHash::operator()(std::string_view s) const {
  std::uint64_t h = 0x9e3779b97f4a7c15ull ^ s.size();
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h = mix(h, lowerAscii8(w));
  }
  if (i < s.size()) {
    std::uint64_t w = 0;
    std::memcpy(&w, s.data() + i, s.size() - i);
    h = mix(h, lowerAscii8(w));
  }
  return static_cast<std::size_t>(h ^ (h >> 29));
}

namespace {

std::string percentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::string damaged(const std::string& what) { return "The presentation is damaged: " + what; }

// Every damaged package is told so: its part and entry names come from the file.
[[noreturn]] void throwDamaged(const std::string& what) { throw Failure(FailureKind::Damaged, damaged(what)); }

// Reads up to `max` bytes of a file's head for recognising what it is.
std::string readHead(const std::string& path, size_t max) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string buf(max, '\0');
  in.read(buf.data(), static_cast<std::streamsize>(max));
  buf.resize(static_cast<size_t>(in.gcount()));
  return buf;
}

bool containsUtf16(const std::string& hay, std::string_view ascii) {
  std::string needle;
  for (char c : ascii) {
    needle.push_back(c);
    needle.push_back('\0');
  }
  return hay.find(needle) != std::string::npos;
}

[[noreturn]] void describeNonZip(const std::string& path) {
  std::error_code ec;
  std::ifstream probe(path, std::ios::binary);
  if (!probe) throw Failure(FailureKind::CannotRead, "The file " + path + " cannot be read");
  std::string head = readHead(path, 8);
  static const char kCfb[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  if (head.size() == 8 && std::memcmp(head.data(), kCfb, 8) == 0) {
    // Compound files name their streams in UTF-16; the directory sits
    // anywhere, so look through a generous head of the file.
    std::string body = readHead(path, 64u << 20);
    if (containsUtf16(body, "EncryptedPackage")) {
      throw Failure(FailureKind::Encrypted,
                    "This presentation is protected with a password (encrypted); remove the password in "
                    "PowerPoint and save it again to split it");
    }
    if (containsUtf16(body, "PowerPoint Document")) {
      throw Failure(
          "This is a PowerPoint 97-2003 (.ppt) file; only PowerPoint 2007 and later formats "
          "(.pptx, .pptm, .ppsx, .potx) can be split");
    }
    throw Failure(FailureKind::NotAPresentation,
                  "This is an Office 97-2003 compound file but not a presentation; only PowerPoint 2007 and "
                  "later formats (.pptx, .pptm, .ppsx, .potx) can be split");
  }
  if (head.empty()) throw Failure(FailureKind::NotAPresentation, "The file is empty; it is not a presentation");
  throw Failure(FailureKind::NotAPresentation,
                "This file is not a presentation: it is neither a PowerPoint 2007 and later package "
                "(.pptx, .pptm, .ppsx, .potx) nor a PowerPoint 97-2003 file");
}

// ------------------------------------------------------------ entry layout
// libzip reads an entry's bytes wherever its directory record points, and
// nothing stops many records from pointing at the same stored bytes: a small
// file then inflates into pieces many times its size. The records are read
// here as libzip reads them (the end record, Zip64 where the classic fields
// overflow, each local header's own name and extra lengths), and the stored
// spans they give must lie apart.

class FileReader {
 public:
  explicit FileReader(int fd) : fd_(fd) {}
  ~FileReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  bool ok() const { return fd_ >= 0; }
  std::uint64_t size() const {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  }
  // Exactly `n` bytes at `at`, or an empty string.
  std::string read(std::uint64_t at, std::size_t n) const {
    std::string buf(n, '\0');
    std::size_t got = 0;
    while (got < n) {
      const ssize_t r = ::pread(fd_, buf.data() + got, n - got, static_cast<off_t>(at + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return {};
      got += static_cast<std::size_t>(r);
    }
    return buf;
  }

 private:
  int fd_;
};

std::uint64_t little(std::string_view b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

// What a piece writer needs to copy an entry as it is stored.
struct EntryLayout {
  std::uint16_t versionMadeBy = 0, flags = 0, dosTime = 0, dosDate = 0, internalAttributes = 0;
  std::uint32_t externalAttributes = 0;
  std::uint64_t dataOffset = 0;
};

struct StoredSpan {
  std::uint64_t begin = 0, end = 0;  // local header to the end of the stored bytes
  std::uint64_t index = 0;
};

// Where the central directory is, as its end records say: the number of
// entries, its size and its offset.
struct DirectoryPlace {
  std::uint64_t entries = 0, size = 0, offset = 0;
};

DirectoryPlace findDirectory(const FileReader& file, std::uint64_t fileSize, const std::string& unreadable) {
  constexpr std::size_t kEndRecord = 22, kZip64Locator = 20, kZip64End = 56;
  const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, 65535 + kEndRecord));
  const std::string tail = file.read(fileSize - tailSize, tailSize);
  if (tail.size() < kEndRecord) throw Failure(FailureKind::Damaged, unreadable);
  // The last end record whose comment reaches no further than the file.
  std::size_t end = std::string::npos;
  for (std::size_t at = tail.size() - kEndRecord + 1; at-- > 0;) {
    if (tail.compare(at, 4, "PK\x05\x06", 4) == 0 && at + kEndRecord + little(tail, at + 20, 2) <= tail.size()) {
      end = at;
      break;
    }
  }
  if (end == std::string::npos) throw Failure(FailureKind::Damaged, unreadable);
  DirectoryPlace place{little(tail, end + 10, 2), little(tail, end + 12, 4), little(tail, end + 16, 4)};
  if (end >= kZip64Locator && tail.compare(end - kZip64Locator, 4, "PK\x06\x07", 4) == 0) {
    const std::string record = file.read(little(tail, end - kZip64Locator + 8, 8), kZip64End);
    if (record.size() != kZip64End || record.compare(0, 4, "PK\x06\x06", 4) != 0)
      throw Failure(FailureKind::Damaged, unreadable);
    place = DirectoryPlace{little(record, 32, 8), little(record, 40, 8), little(record, 48, 8)};
  }
  return place;
}

// An entry as the central directory gives it: where its record is in the
// directory, where its local header is in the file, its compressed size.
struct DirectoryRecord {
  std::size_t at;
  std::uint64_t offset, compressed;
};

// Reads each entry's local header for its own name and extra lengths, and
// so where its stored bytes begin; fills `layout` and returns the spans the
// entries' stored bytes take. The small parts of a package lie side by
// side: headers within one window are read together, not with a read each
// (a 2,000-slide deck has some 6,000), and nothing between headers further
// apart (a picture's bytes) is read.
std::vector<StoredSpan> placeEntries(const FileReader& file, std::uint64_t fileSize, zip_t* z,
                                     const std::string& directory, const std::vector<DirectoryRecord>& records,
                                     std::vector<EntryLayout>& layout) {
  constexpr std::size_t kLocalHeader = 30;
  constexpr std::uint64_t kWindow = 64 * 1024;
  std::vector<std::size_t> byOffset(records.size());
  for (std::size_t i = 0; i < byOffset.size(); ++i) byOffset[i] = i;
  std::sort(byOffset.begin(), byOffset.end(),
            [&](std::size_t a, std::size_t b) { return records[a].offset < records[b].offset; });
  std::vector<StoredSpan> spans;
  spans.reserve(records.size());
  for (std::size_t first = 0; first < byOffset.size();) {
    const std::uint64_t from = records[byOffset[first]].offset;
    std::size_t last = first + 1;
    while (last < byOffset.size() && records[byOffset[last]].offset - from <= kWindow - kLocalHeader) ++last;
    // A window that cannot be read whole (one header lies past the end)
    // is read header by header, for the message about that one.
    const std::string block =
        last - first > 1
            ? file.read(from, static_cast<std::size_t>(records[byOffset[last - 1]].offset - from) + kLocalHeader)
            : std::string();
    for (std::size_t k = first; k < last; ++k) {
      const std::size_t i = byOffset[k];
      const DirectoryRecord& r = records[i];
      const std::string alone = block.empty() ? file.read(r.offset, kLocalHeader) : std::string();
      const std::string_view local =
          block.empty() ? std::string_view(alone) : std::string_view(block).substr(r.offset - from, kLocalHeader);
      auto name = [&] { return std::string(zip_get_name(z, i, ZIP_FL_ENC_RAW)); };
      if (local.size() != kLocalHeader || local.substr(0, 4) != "PK\x03\x04") {
        throwDamaged("the zip entry \"" + name() + "\" cannot be found where its directory says");
      }
      const std::uint64_t data = r.offset + kLocalHeader + little(local, 26, 2) + little(local, 28, 2);
      if (r.compressed > fileSize || data > fileSize - r.compressed) {
        throwDamaged("the zip entry \"" + name() + "\" runs past the end of the file");
      }
      spans.push_back(StoredSpan{r.offset, data + r.compressed, i});
      layout[i] = EntryLayout{static_cast<std::uint16_t>(little(directory, r.at + 4, 2)),
                              static_cast<std::uint16_t>(little(directory, r.at + 8, 2)),
                              static_cast<std::uint16_t>(little(directory, r.at + 12, 2)),
                              static_cast<std::uint16_t>(little(directory, r.at + 14, 2)),
                              static_cast<std::uint16_t>(little(directory, r.at + 36, 2)),
                              static_cast<std::uint32_t>(little(directory, r.at + 38, 4)),
                              data};
    }
    first = last;
  }
  return spans;
}

std::vector<EntryLayout> refuseOverlappingEntries(const FileReader& file, zip_t* z, std::uint64_t count) {
  const std::string unreadable = damaged("its zip directory cannot be read");
  const std::uint64_t fileSize = file.size();
  const DirectoryPlace place = findDirectory(file, fileSize, unreadable);
  const std::uint64_t entries = place.entries, directorySize = place.size, directoryOffset = place.offset;
  // libzip has read this directory already; one far beyond any real
  // package's (about 130 bytes an entry) is not read a second time.
  constexpr std::uint64_t kLargestDirectory = 256ull << 20;
  if (entries != count || directoryOffset > fileSize || directorySize > fileSize - directoryOffset ||
      directorySize > kLargestDirectory) {
    throw Failure(FailureKind::Damaged, unreadable);
  }
  const std::string directory = file.read(directoryOffset, static_cast<std::size_t>(directorySize));
  if (directory.size() != directorySize) throw Failure(FailureKind::Damaged, unreadable);

  std::vector<DirectoryRecord> records;
  records.reserve(static_cast<std::size_t>(count));
  std::vector<EntryLayout> layout(static_cast<std::size_t>(count));
  constexpr std::size_t kCentralRecord = 46;
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (at + kCentralRecord > directory.size() || directory.compare(at, 4, "PK\x01\x02", 4) != 0) {
      throw Failure(FailureKind::Damaged, unreadable);
    }
    const std::size_t nameLength = little(directory, at + 28, 2);
    const std::size_t extraLength = little(directory, at + 30, 2);
    const std::size_t commentLength = little(directory, at + 32, 2);
    const std::size_t next = at + kCentralRecord + nameLength + extraLength + commentLength;
    if (next > directory.size()) throw Failure(FailureKind::Damaged, unreadable);
    std::uint64_t compressed = little(directory, at + 20, 4);
    std::uint64_t offset = little(directory, at + 42, 4);
    // Zip64 fields stand in, in this order, for those that overflowed.
    const bool bigSize = little(directory, at + 24, 4) == 0xFFFFFFFF;
    const bool bigCompressed = compressed == 0xFFFFFFFF, bigOffset = offset == 0xFFFFFFFF;
    for (std::size_t e = at + kCentralRecord + nameLength; e + 4 <= at + kCentralRecord + nameLength + extraLength;) {
      const std::size_t id = little(directory, e, 2), length = little(directory, e + 2, 2);
      std::size_t field = e + 4;
      e = field + length;
      if (id != 0x0001 || e > at + kCentralRecord + nameLength + extraLength) continue;
      if (bigSize) field += 8;
      if (bigCompressed && field + 8 <= e) {
        compressed = little(directory, field, 8);
        field += 8;
      }
      if (bigOffset && field + 8 <= e) offset = little(directory, field, 8);
    }
    // The records must be the ones libzip read, in the same order.
    const char* name = zip_get_name(z, i, ZIP_FL_ENC_RAW);
    if (!name || directory.compare(at + kCentralRecord, nameLength, name) != 0 || std::strlen(name) != nameLength) {
      throw Failure(FailureKind::Damaged, unreadable);
    }
    records.push_back(DirectoryRecord{at, offset, compressed});
    at = next;
  }
  std::vector<StoredSpan> spans = placeEntries(file, fileSize, z, directory, records, layout);
  std::sort(spans.begin(), spans.end(), [](const StoredSpan& a, const StoredSpan& b) { return a.begin < b.begin; });
  for (std::size_t k = 1; k < spans.size(); ++k) {
    if (spans[k].begin < spans[k - 1].end) {
      throwDamaged("the zip entries \"" + std::string(zip_get_name(z, spans[k - 1].index, ZIP_FL_ENC_RAW)) +
                   "\" and \"" + zip_get_name(z, spans[k].index, ZIP_FL_ENC_RAW) +
                   "\" share stored bytes, as only a damaged or hostile zip file has them");
    }
  }
  return layout;
}

}  // namespace

bool zipOutOfMemory(const zip_error* error) {
  auto* e = const_cast<zip_error_t*>(error);  // libzip's getters take no const
  const int code = zip_error_code_zip(e), system = zip_error_code_system(e);
  return code == ZIP_ER_MEMORY || (code == ZIP_ER_ZLIB && system == Z_MEM_ERROR) ||
         (zip_error_system_type(e) == ZIP_ET_SYS && system == ENOMEM);
}

// What libzip's error `code` says, for a message; memory that ran out is
// thrown as such, never told as damage of the file.
std::string zipErrorText(int code) {
  zip_error_t ze;
  zip_error_init_with_code(&ze, code);
  const bool outOfMemory = zipOutOfMemory(&ze);
  std::string why = zip_error_strerror(&ze);
  zip_error_fini(&ze);
  if (outOfMemory) throw std::bad_alloc();
  return why;
}

std::string relsPartNameFor(const std::string& partName) {
  if (partName.empty() || partName == "/") return "/_rels/.rels";
  size_t slash = partName.rfind('/');
  return partName.substr(0, slash + 1) + "_rels/" + partName.substr(slash + 1) + ".rels";
}

namespace {

// Why a relationship's target names no part a package can hold.
enum class TargetFault { None, Empty, Backslash, Nul, Outside, Root };

// The part name `rawTarget` resolves to from `sourcePart`, or "" with
// `fault` saying why there is none. A target that climbs above the root is
// an Outside fault unless `climbsAboveRoot` is given (see resolveTarget).
std::string resolveOrFault(const std::string& sourcePart, const std::string& rawTarget, bool* climbsAboveRoot,
                           TargetFault& fault) {
  fault = TargetFault::None;
  if (climbsAboveRoot) *climbsAboveRoot = false;
  std::string target = percentDecode(rawTarget);
  if (size_t hash = target.find('#'); hash != std::string::npos) target.resize(hash);
  if (target.empty()) fault = TargetFault::Empty;
  if (target.find('\\') != std::string::npos) fault = TargetFault::Backslash;
  if (target.find('\0') != std::string::npos) fault = TargetFault::Nul;
  if (fault != TargetFault::None) return {};
  std::string base;
  if (target[0] != '/') {
    size_t slash = sourcePart.rfind('/');
    base = slash == std::string::npos ? "/" : sourcePart.substr(0, slash + 1);
  }
  const std::string joined = base + target;
  // Views into `joined`: every relationship of a deck is resolved once, and
  // a string per segment was most of the cost.
  std::vector<std::string_view> segs;
  segs.reserve(8);
  size_t i = 0;
  while (i <= joined.size()) {
    size_t j = joined.find('/', i);
    if (j == std::string::npos) j = joined.size();
    const std::string_view seg(joined.data() + i, j - i);
    if (seg == "..") {
      if (segs.empty()) {
        if (!climbsAboveRoot) {
          fault = TargetFault::Outside;
          return {};
        }
        *climbsAboveRoot = true;
      } else {
        segs.pop_back();
      }
    } else if (!seg.empty() && seg != ".") {
      segs.push_back(seg);
    }
    i = j + 1;
  }
  std::string out;
  out.reserve(joined.size() + 1);
  for (const std::string_view s : segs) {
    out += '/';
    out += s;
  }
  if (out.empty()) fault = TargetFault::Root;
  return out;
}

// The fault as a warning names what the piece leaves out.
std::string faultText(TargetFault fault, const std::string& rawTarget) {
  switch (fault) {
    case TargetFault::Empty:
      return "empty target";
    case TargetFault::Backslash:
      return "target with a backslash " + rawTarget;
    case TargetFault::Nul:
      return "target naming a NUL character " + rawTarget;
    case TargetFault::Outside:
      return "part outside the package " + rawTarget;
    case TargetFault::Root:
      return "target naming the package root " + rawTarget;
    case TargetFault::None:
      break;
  }
  return {};
}

}  // namespace

std::string resolveTarget(const std::string& sourcePart, const std::string& rawTarget, bool* climbsAboveRoot) {
  TargetFault fault = TargetFault::None;
  std::string resolved = resolveOrFault(sourcePart, rawTarget, climbsAboveRoot, fault);
  const std::string of = "a relationship of " + (sourcePart.empty() ? std::string("the package") : sourcePart);
  switch (fault) {
    case TargetFault::None:
      return resolved;
    case TargetFault::Empty:
      throwDamaged(of + " has an empty target");
    case TargetFault::Backslash:
      throwDamaged(of + " has a target with a backslash: " + rawTarget);
    case TargetFault::Nul:
      throwDamaged(of + " has a target naming a NUL character: " + rawTarget);
    case TargetFault::Outside:
      throwDamaged(of + " points outside the package: " + rawTarget);
    case TargetFault::Root:
      break;
  }
  throwDamaged(of + " points at the package root");
}

std::string relativeTarget(const std::string& fromPart, const std::string& toPart) {
  // Folders of both, split into segments.
  auto split = [](std::string_view p) {
    std::vector<std::string_view> segs;
    size_t i = 1;
    while (i < p.size()) {
      size_t j = p.find('/', i);
      if (j == std::string_view::npos) j = p.size();
      segs.push_back(p.substr(i, j - i));
      i = j + 1;
    }
    return segs;
  };
  std::vector<std::string_view> from = split(fromPart.empty() ? std::string_view("/x") : std::string_view(fromPart));
  std::vector<std::string_view> to = split(toPart);
  from.pop_back();  // the source's own file name
  size_t common = 0;
  while (common < from.size() && common + 1 < to.size() && from[common] == to[common]) ++common;
  if (fromPart.empty()) return toPart.substr(1);
  std::string out;
  for (size_t k = common; k < from.size(); ++k) out += "../";
  for (size_t k = common; k < to.size(); ++k) {
    out += to[k];
    if (k + 1 < to.size()) out += "/";
  }
  return out;
}

std::string extensionOf(std::string_view partName) {
  size_t slash = partName.rfind('/');
  size_t dot = partName.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return foldCase(partName.substr(dot + 1));
}

bool isPackageOwnPart(std::string_view name) {
  if (equalsFolded(name, "/[content_types].xml")) return true;
  // A relationships part: "<folder>/_rels/<name>.rels".
  const size_t slash = name.rfind('/');
  return slash != std::string::npos && slash >= 6 && equalsFolded(name.substr(slash - 6, 7), "/_rels/") &&
         extensionOf(name) == "rels";
}

Package::~Package() {
  if (zip_) zip_discard(zip_);
  if (fd_ >= 0) ::close(fd_);
}

bool Package::unchangedOnDisk() const {
  struct stat st {};
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_size == openedSize_ && st.st_mtim.tv_sec == openedChange_.tv_sec &&
         st.st_mtim.tv_nsec == openedChange_.tv_nsec;
}

namespace {

// libzip's own file source reads through stdio a few kilobytes at a time,
// seeking before nearly every read: hundreds of thousands of system calls
// in a cut of a large deck. This one reads the package's descriptor with
// pread, a large block at a time, and serves libzip's small reads from it.
struct BlockSource {
  int fd;
  std::uint64_t size;
  std::uint64_t position = 0;
  std::vector<char> block;
  std::uint64_t blockStart = 0;
  zip_error_t error;
};

constexpr std::size_t kBlockSize = 256 * 1024;

zip_int64_t readBlockSource(BlockSource& s, char* data, std::uint64_t len) {
  if (s.position >= s.size || len == 0) return 0;
  len = std::min(len, s.size - s.position);
  const bool inBlock = s.position >= s.blockStart && s.position < s.blockStart + s.block.size();
  if (!inBlock && len >= kBlockSize) {
    // Large reads (a whole stored entry) go straight to the caller.
    const ssize_t got = ::pread(s.fd, data, static_cast<std::size_t>(len), static_cast<off_t>(s.position));
    if (got < 0) {
      zip_error_set(&s.error, ZIP_ER_READ, errno);
      return -1;
    }
    s.position += static_cast<std::uint64_t>(got);
    return got;
  }
  if (!inBlock) {
    s.block.resize(kBlockSize);
    const ssize_t got = ::pread(s.fd, s.block.data(), kBlockSize, static_cast<off_t>(s.position));
    if (got < 0) {
      s.block.clear();
      zip_error_set(&s.error, ZIP_ER_READ, errno);
      return -1;
    }
    s.block.resize(static_cast<std::size_t>(got));
    s.blockStart = s.position;
    if (got == 0) return 0;
  }
  const std::size_t at = static_cast<std::size_t>(s.position - s.blockStart);
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(len, s.block.size() - at));
  std::memcpy(data, s.block.data() + at, n);
  s.position += n;
  return static_cast<zip_int64_t>(n);
}

zip_int64_t blockSourceCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<BlockSource*>(userdata);
  switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                            ZIP_SOURCE_SUPPORTS, -1);
    case ZIP_SOURCE_OPEN:
      s->position = 0;
      return 0;
    case ZIP_SOURCE_READ:
      return readBlockSource(*s, static_cast<char*>(data), len);
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_SEEK: {
      const zip_int64_t to = zip_source_seek_compute_offset(s->position, s->size, data, len, &s->error);
      if (to < 0) return -1;
      s->position = static_cast<std::uint64_t>(to);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(s->position);
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &s->error);
      if (!st) return -1;
      zip_stat_init(st);
      st->valid = ZIP_STAT_SIZE;
      st->size = s->size;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&s->error);
      delete s;
      return 0;
    default:
      zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// The archive on `fd` (which stays the caller's), or nullptr with `err` set.
zip_t* openThroughBlocks(int fd, std::uint64_t size, int& err) {
  auto* state = new BlockSource{fd, size, 0, {}, 0, {}};
  zip_error_init(&state->error);
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* src = zip_source_function_create(blockSourceCallback, state, &ze);
  zip_t* z = nullptr;
  if (!src) {
    zip_error_fini(&state->error);
    delete state;
  } else {
    z = zip_open_from_source(src, ZIP_RDONLY, &ze);
    if (!z) zip_source_free(src);
  }
  err = z ? 0 : zip_error_code_zip(&ze);
  zip_error_fini(&ze);
  return z;
}

}  // namespace

std::shared_ptr<Package> Package::open(const std::string& path, Limits limits) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw Failure(FailureKind::NotAPresentation, "This is a folder, not a presentation");
  RequireRegularFile(path);
  std::string head = readHead(path, 4);
  if (head.size() < 4 || head[0] != 'P' || head[1] != 'K') describeNonZip(path);

  // The package is read through one descriptor from here on: the file
  // the name named now, whatever the name comes to name later.
  int err = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat opened {};
  zip_t* z = nullptr;
  if (fd >= 0 && ::fstat(fd, &opened) == 0) {
    z = openThroughBlocks(fd, static_cast<std::uint64_t>(opened.st_size), err);
  } else {
    // libzip says why the file cannot be opened, as it always has.
    z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (z) zip_discard(z);
    z = nullptr;
    if (err == 0) err = ZIP_ER_OPEN;
  }
  if (!z) {
    if (fd >= 0) ::close(fd);
    const std::string why = zipErrorText(err);
    if (err == ZIP_ER_OPEN || err == ZIP_ER_READ)
      throw Failure(FailureKind::CannotRead, "The file " + path + " cannot be read: " + why);
    throw Failure(FailureKind::Damaged, "The presentation is damaged: its zip structure cannot be read (" + why + ")");
  }
  std::shared_ptr<Package> pkg(new Package);
  pkg->path_ = path;
  pkg->limits_ = limits;
  pkg->zip_ = z;
  pkg->fd_ = fd;
  pkg->openedSize_ = opened.st_size;
  pkg->openedChange_ = opened.st_mtim;
  pkg->loadEntries();
  pkg->loadContentTypes();
  pkg->checkXmlTotal();
  // libzip's copy of the directory costs some 800 bytes an entry, as much
  // as everything else a deck of 100,000 slides holds; nearly every part is
  // read without it (inflated whole, or copied as stored), so it is let go
  // of and opened again only for the rare part that needs it.
  zip_discard(pkg->zip_);
  pkg->zip_ = nullptr;
  return pkg;
}

zip_t* Package::archiveFor(const PartInfo& part) const {
  if (!zip_) {
    // Another file written over this one would give other entries under
    // the same numbers.
    if (!unchangedOnDisk()) {
      throw Failure(FailureKind::CannotRead,
                    "The file " + path_ + " cannot be read: it has changed on disk since it was opened");
    }
    int err = 0;
    zip_ = openThroughBlocks(fd_, static_cast<std::uint64_t>(openedSize_), err);
    if (!zip_) throwDamaged("the part " + part.name + " cannot be read (" + zipErrorText(err) + ")");
  }
  const char* name = zip_get_name(zip_, part.index, ZIP_FL_ENC_RAW);
  if (!name || part.entryName != name) throwDamaged("the part " + part.name + " cannot be read");
  return zip_;
}

void Package::loadEntries() {
  zip_int64_t n = zip_get_num_entries(zip_, 0);
  if (n < 0) throwDamaged("its zip directory cannot be read");
  if (static_cast<std::uint64_t>(n) > limits_.maxEntries) {
    throwDamaged("it holds " + std::to_string(n) + " zip entries, far more than any real presentation");
  }
  FileReader file(::fcntl(fd_, F_DUPFD_CLOEXEC, 0));
  if (!file.ok()) throw Failure(FailureKind::CannotRead, "The file " + path_ + " cannot be read");
  const std::vector<EntryLayout> layout = refuseOverlappingEntries(file, zip_, static_cast<std::uint64_t>(n));
  parts_.reserve(static_cast<size_t>(n));
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      throwDamaged("zip entry " + std::to_string(i) + " cannot be read");
    }
    std::string name = st.name;
    if (name.empty()) throwDamaged("a zip entry has an empty name");
    if (name.back() == '/') continue;  // folder entries carry no part
    if (name.find('\\') != std::string::npos) {
      throwDamaged("the zip entry name \"" + name + "\" contains a backslash");
    }
    if (name[0] == '/') throwDamaged("the zip entry name \"" + name + "\" is an absolute path");
    // A NUL in a name cuts it short wherever it is written again (a zip
    // entry name, a relationship target), so a piece would name a part other
    // than the one it holds.
    if (percentDecode(name).find('\0') != std::string::npos) {
      throwDamaged("the zip entry name \"" + name + "\" names a NUL character");
    }
    for (size_t a = 0; a <= name.size();) {
      size_t b = name.find('/', a);
      if (b == std::string::npos) b = name.size();
      std::string_view seg(name.data() + a, b - a);
      if (seg.empty() || seg == "." || seg == "..") {
        throwDamaged("the zip entry name \"" + name + "\" is not a valid part name");
      }
      a = b + 1;
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
      throw Failure(FailureKind::Encrypted, "This presentation's zip entries are encrypted; it cannot be split");
    }
    PartInfo p;
    p.entryName = name;
    p.name = std::string(1, '/').append(percentDecode(name));
    p.index = static_cast<std::uint64_t>(i);
    p.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    p.compMethod = (st.valid & ZIP_STAT_COMP_METHOD) ? st.comp_method : ZIP_CM_DEFLATE;
    p.compSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    p.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
    const EntryLayout& where = layout[static_cast<std::size_t>(i)];
    p.dataOffset = where.dataOffset;
    p.zipFlags = where.flags;
    p.dosTime = where.dosTime;
    p.dosDate = where.dosDate;
    p.versionMadeBy = where.versionMadeBy;
    p.internalAttributes = where.internalAttributes;
    p.externalAttributes = where.externalAttributes;
    if (st.valid & ZIP_STAT_MTIME) newestEntryTime_ = std::max<std::int64_t>(newestEntryTime_, st.mtime);
    if (!byFoldedName_.emplace(p.name, parts_.size()).second) throwDamaged("the part " + p.name + " is stored twice");
    parts_.push_back(std::move(p));
  }
  checked_.assign(parts_.size(), kUnchecked);
}

void Package::loadContentTypes() {
  const PartInfo* ct = find("/[Content_Types].xml");
  if (!ct) {
    throw Failure(FailureKind::NotAPresentation,
                  "This zip file is not a presentation package: it has no [Content_Types].xml part");
  }
  std::string bytes = read(*ct, limits_.maxXmlPartBytes);
  pugi::xml_document doc;
  xml::parse(doc, bytes, "[Content_Types].xml");
  pugi::xml_node types = doc.document_element();
  FoldedMap<std::string> overrides;
  for (pugi::xml_node c = types.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    std::string_view local = xml::localName(c);
    if (local == "Default") {
      defaults_[foldCase(c.attribute("Extension").value())] = c.attribute("ContentType").value();
    } else if (local == "Override") {
      std::string pn = percentDecode(c.attribute("PartName").value());
      if (!pn.empty() && pn[0] != '/') pn.insert(pn.begin(), '/');
      overrides[std::move(pn)] = c.attribute("ContentType").value();
    }
  }
  for (PartInfo& p : parts_) {
    auto o = overrides.find(p.name);
    if (o != overrides.end()) {
      p.contentType = o->second;
    } else {
      auto d = defaults_.find(extensionOf(p.name));
      if (d != defaults_.end()) p.contentType = d->second;
    }
  }
}

void Package::checkXmlTotal() const {
  // Per part the read limit holds; this bounds the sum, which many parts of
  // a few megabytes each (or many directory entries naming the same
  // compressed bytes) would otherwise make as large as they like.
  std::uint64_t total = 0;
  for (const PartInfo& p : parts_) {
    const std::string ext = extensionOf(p.name);
    const bool xmlPart = ext == "xml" || ext == "rels" ||
                         (p.contentType.size() >= 3 && p.contentType.compare(p.contentType.size() - 3, 3, "xml") == 0);
    if (xmlPart) total += std::min<std::uint64_t>(p.size, limits_.maxXmlBytesPerDeck + 1);
  }
  if (total > limits_.maxXmlBytesPerDeck) {
    throwDamaged("its XML parts inflate to more than " + std::to_string(limits_.maxXmlBytesPerDeck >> 20) +
                 " MB, far more than a real presentation holds");
  }
}

const PartInfo* Package::find(std::string_view partName) const {
  auto it = byFoldedName_.find(partName);
  return it == byFoldedName_.end() ? nullptr : &parts_[it->second];
}

const PartInfo* Package::findTarget(const Relationship& r) const {
  if (!r.pointsToPart() || isPackageOwnPart(r.resolved)) return nullptr;
  return find(r.resolved);
}

const PartInfo& Package::require(std::string_view partName) const {
  const PartInfo* p = find(partName);
  if (!p) throwDamaged("the part " + std::string(partName) + " is missing");
  return *p;
}

namespace {

// Parts up to this size are inflated in one call from their stored bytes;
// larger ones stream through libzip, a block at a time.
constexpr std::uint64_t kWholeInflate = 8ull << 20;

struct Decompressor {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  ~Decompressor() { libdeflate_free_decompressor(d); }
};

bool preadAll(int fd, char* to, std::size_t n, std::uint64_t at) {
  for (std::size_t got = 0; got < n;) {
    const ssize_t r = ::pread(fd, to + got, n - got, static_cast<off_t>(at + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

}  // namespace

// Most parts are small: libzip's layers of sources, its zlib stream and its
// 64 KiB window cost more than the inflating itself. A part whose stored
// bytes inflate in one call to exactly what the directory says, checksum
// included, is read; anything else is left to libzip, whose reading says
// what is wrong in the words it always has.
bool Package::inflateWhole(const PartInfo& part, std::string& out) const {
  if (part.size > kWholeInflate || part.compSize > kWholeInflate || (part.zipFlags & 1) != 0) return false;
  if (part.compMethod != ZIP_CM_DEFLATE && part.compMethod != ZIP_CM_STORE) return false;
  const std::size_t size = static_cast<std::size_t>(part.size);
  out.resize(size);
  if (part.compMethod == ZIP_CM_STORE) {
    if (part.compSize != part.size || !preadAll(fd_, out.data(), size, part.dataOffset)) return false;
  } else {
    thread_local std::string stored;
    thread_local Decompressor inflater;
    stored.resize(static_cast<std::size_t>(part.compSize));
    if (!inflater.d || !preadAll(fd_, stored.data(), stored.size(), part.dataOffset)) return false;
    std::size_t produced = 0;
    const libdeflate_result r =
        libdeflate_deflate_decompress(inflater.d, stored.data(), stored.size(), out.data(), size, &produced);
    if (stored.capacity() > (1u << 20)) std::string().swap(stored);
    if (r != LIBDEFLATE_SUCCESS || produced != size) return false;
  }
  return static_cast<std::uint32_t>(libdeflate_crc32(0, out.data(), size)) == part.crc;
}

std::string Package::read(const PartInfo& part, std::uint64_t limit) const {
  if (part.size <= limit) {
    std::string whole;
    if (inflateWhole(part, whole)) {
      if (std::int8_t* state = checkedState(part)) *state = kIntact;
      return whole;
    }
  }
  zip_t* const z = archiveFor(part);
  zip_file_t* f = zip_fopen_index(z, part.index, 0);
  if (!f) {
    if (zipOutOfMemory(zip_get_error(z))) throw std::bad_alloc();
    throwDamaged("the part " + part.name + " cannot be read (" + zip_strerror(z) + ")");
  }
  std::string out;
  out.reserve(static_cast<size_t>(std::min<std::uint64_t>(part.size, std::min<std::uint64_t>(limit, 64u << 20))));
  char buf[65536];
  for (;;) {
    zip_int64_t got = zip_fread(f, buf, sizeof buf);
    if (got < 0) {
      if (zipOutOfMemory(zip_file_get_error(f))) {
        zip_fclose(f);
        throw std::bad_alloc();
      }
      std::string why = zip_error_strerror(zip_file_get_error(f));
      zip_fclose(f);
      throwDamaged("the part " + part.name + " cannot be inflated (" + why + ")");
    }
    if (got == 0) break;
    if (out.size() + static_cast<std::uint64_t>(got) > part.size && part.size < limit) {
      zip_fclose(f);
      throwDamaged("the part " + part.name + " inflates to more than its zip directory states");
    }
    if (out.size() + static_cast<std::uint64_t>(got) > limit) {
      zip_fclose(f);
      throwDamaged("the part " + part.name + " inflates to more than " + std::to_string(limit >> 20) +
                   " MB, far more than a real part");
    }
    out.append(buf, static_cast<size_t>(got));
  }
  zip_fclose(f);
  // Read to its end, the part has passed libzip's checksum test.
  if (std::int8_t* state = checkedState(part)) *state = kIntact;
  return out;
}

std::int8_t* Package::checkedState(const PartInfo& part) const {
  const PartInfo* p = find(part.name);
  return p && p->index == part.index ? &checked_[static_cast<std::size_t>(p - parts_.data())] : nullptr;
}

bool Package::intact(const PartInfo& part) const {
  std::int8_t* known = checkedState(part);
  if (!known) return false;
  std::int8_t& state = *known;
  if (state != kUnchecked) return state == kIntact;
  state = kDamaged;
  if (inflatesWholeDetached(part)) {
    state = kIntact;
    return true;
  }
  if (part.compMethod == ZIP_CM_STORE) {
    state = storedBytesIntact(part) ? kIntact : kDamaged;
    return state == kIntact;
  }
  zip_file_t* f = nullptr;
  try {
    f = zip_fopen_index(archiveFor(part), part.index, 0);
  } catch (const Failure&) {
  }
  if (!f) return false;
  // Inflated only to be counted and checked: at most what the directory
  // states, however much more a hostile entry would give.
  std::uint64_t total = 0;
  char buf[65536];
  for (;;) {
    const zip_int64_t got = zip_fread(f, buf, sizeof buf);
    if (got < 0) break;
    if (got == 0) {
      if (total == part.size) state = kIntact;
      break;
    }
    total += static_cast<std::uint64_t>(got);
    if (total > part.size) break;
  }
  zip_fclose(f);
  return state == kIntact;
}

// A stored entry (most pictures) is its own inflated bytes: they are read
// in large blocks and checksummed with libdeflate, at about twice the speed
// of reading them through libzip.
bool Package::storedBytesIntact(const PartInfo& part) const {
  if (part.compSize != part.size) return false;
  std::vector<char> block(static_cast<std::size_t>(std::min<std::uint64_t>(part.size, 1u << 20)));
  std::uint32_t crc = 0;
  for (std::uint64_t at = 0; at < part.size;) {
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), part.size - at));
    const ssize_t got = ::pread(fd_, block.data(), step, static_cast<off_t>(part.dataOffset + at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    crc = static_cast<std::uint32_t>(libdeflate_crc32(crc, block.data(), static_cast<std::size_t>(got)));
    at += static_cast<std::uint64_t>(got);
  }
  return crc == part.crc;
}

std::string Package::readXml(std::string_view partName) const {
  return read(require(partName), limits_.maxXmlPartBytes);
}

bool Package::readXmlDetached(const PartInfo& part, std::string& out) const {
  return part.size <= limits_.maxXmlPartBytes && inflateWhole(part, out);
}

bool Package::inflatesWholeDetached(const PartInfo& part) const {
  thread_local std::string whole;
  const bool read = part.compMethod != ZIP_CM_STORE && inflateWhole(part, whole);
  if (whole.capacity() > (1u << 20)) std::string().swap(whole);
  return read;
}

void Package::noteRead(const PartInfo& part) const {
  if (std::int8_t* state = checkedState(part)) *state = kIntact;
}

namespace {

// Whether `id` is among `rels`: looked for one by one while there are
// fewer than `scanned` (most slides have a handful), through `index` after.
bool usedBefore(const std::vector<Relationship>& rels, std::unordered_map<std::string, std::size_t>& index,
                const std::string& id, std::size_t scanned) {
  if (rels.size() < scanned) {
    return std::any_of(rels.begin(), rels.end(), [&](const Relationship& r) { return r.id == id; });
  }
  if (index.empty()) {
    for (std::size_t i = 0; i < rels.size(); ++i) index.emplace(rels[i].id, i);
  }
  return !index.emplace(id, rels.size()).second;
}

}  // namespace

void Package::parseRelationships(const std::string& partName, const std::string& relsName, std::string& text,
                                 std::vector<Relationship>& rels, std::uint64_t countBefore) const {
  std::unordered_map<std::string, std::size_t> index;
  pugi::xml_document doc;
  xml::parseInPlace(doc, text, relsName);
  for (pugi::xml_node r = doc.document_element().first_child(); r; r = r.next_sibling()) {
    if (r.type() != pugi::node_element || xml::localName(r) != "Relationship") continue;
    Relationship rel;
    rel.id = r.attribute("Id").value();
    rel.type = r.attribute("Type").value();
    rel.target = r.attribute("Target").value();
    rel.external = std::string_view(r.attribute("TargetMode").value()) == "External";
    if (rel.id.empty()) throwDamaged("a relationship in " + relsName + " has no Id");
    rel.fragmentOnly = !rel.external && !rel.target.empty() && rel.target[0] == '#';
    if (!rel.external && !rel.fragmentOnly) resolveInto(partName, rel);
    if (usedBefore(rels, index, rel.id, kScannedRelationships)) {
      throwDamaged("the relationship id " + rel.id + " is used twice in " + relsName);
    }
    rels.push_back(std::move(rel));
    // A hostile part of millions is stopped here, before it is all held.
    if (countBefore + rels.size() > limits_.maxRelationships) throwTooManyRelationships();
  }
}

void Package::throwTooManyRelationships() const {
  throwDamaged("it holds more than " + std::to_string(limits_.maxRelationships) +
               " relationships, far more than a real presentation");
}

const std::vector<Relationship>& Package::keepRelationships(const std::string& partName,
                                                            std::vector<Relationship> rels) const {
  relationshipCount_ += rels.size();
  if (relationshipCount_ > limits_.maxRelationships) throwTooManyRelationships();
  // A look-up table per part would cost more than the relationships of a
  // slide themselves: only parts with many keep one.
  if (rels.size() > kScannedRelationships) {
    std::unordered_map<std::string, std::size_t>& index = relsIndex_[partName];
    for (std::size_t i = 0; i < rels.size(); ++i) index.emplace(rels[i].id, i);
  }
  rels.shrink_to_fit();  // kept for the whole cut, for every part that has any
  return relsCache_.emplace(partName, std::move(rels)).first->second;
}

const std::vector<Relationship>& Package::relationships(const std::string& partName) const {
  auto cached = relsCache_.find(partName);
  if (cached != relsCache_.end()) return cached->second;
  if (auto read = readAhead_.find(partName); read != readAhead_.end()) {
    std::vector<Relationship> rels = std::move(read->second);
    readAhead_.erase(read);
    if (const PartInfo* rp = find(relsPartNameFor(partName))) noteRead(*rp);
    return keepRelationships(partName, std::move(rels));
  }
  std::vector<Relationship> rels;
  const std::string relsName = relsPartNameFor(partName);
  if (const PartInfo* rp = find(relsName)) {
    std::string text = read(*rp, limits_.maxXmlPartBytes);
    parseRelationships(partName, relsName, text, rels, relationshipCount_);
  }
  return keepRelationships(partName, std::move(rels));
}

bool Package::readRelationshipsDetached(const std::string& partName, std::vector<Relationship>& rels) const {
  rels.clear();
  const std::string relsName = relsPartNameFor(partName);
  const PartInfo* rp = find(relsName);
  if (!rp) return true;
  std::string text;
  if (!readXmlDetached(*rp, text)) return false;
  try {
    parseRelationships(partName, relsName, text, rels, 0);
  } catch (...) {
    return false;
  }
  return true;
}

void Package::adoptRelationships(const std::string& partName, std::vector<Relationship> rels) const {
  if (!relsCache_.count(partName)) readAhead_.emplace(partName, std::move(rels));
}

void Package::resolveInto(const std::string& partName, Relationship& rel) const {
  // A target that can name no part of the package (or climbs out of it to
  // a part it lacks) is a missing part like any other: it costs that
  // relationship, never the part that holds it.
  TargetFault fault = TargetFault::None;
  rel.resolved = resolveOrFault(partName, rel.target, &rel.climbsAboveRoot, fault);
  if (fault == TargetFault::None && rel.climbsAboveRoot && !find(rel.resolved)) fault = TargetFault::Outside;
  if (fault == TargetFault::None) return;
  rel.resolved.clear();
  rel.climbsAboveRoot = false;
  rel.unusable = faultText(fault, rel.target);
}

std::string Package::targetFault(const Relationship& r) const {
  if (!r.unusable.empty()) return r.unusable;
  return (findTarget(r) ? "damaged part " : "missing part ") + r.resolved;
}

const Relationship* Package::relationship(const std::string& partName, std::string_view id) const {
  const auto& rels = relationships(partName);
  if (rels.size() <= kScannedRelationships) {
    for (const Relationship& r : rels) {
      if (r.id == id) return &r;
    }
    return nullptr;
  }
  const auto& index = relsIndex_.at(partName);
  auto it = index.find(std::string(id));
  return it == index.end() ? nullptr : &rels[it->second];
}

std::string Package::contentTypeOfExtension(std::string_view ext) const {
  auto it = defaults_.find(foldCase(ext));
  return it == defaults_.end() ? std::string() : it->second;
}

}  // namespace orvanta::opc
