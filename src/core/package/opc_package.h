#pragma once
// Reading side of an Office Open XML package: the zip's entries as parts,
// their content types and relationships. Everything a hostile file can do
// to us (bad names, duplicates, bombs, dangling or escaping targets) is
// refused here with a Failure whose text says what is wrong.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct zip;
struct zip_error;

namespace orvanta::opc {

// Limits that keep a hostile package from exhausting memory or time.
// Each is sized well above the largest real presentations; together they
// keep the memory of a cut under a gigabyte whatever the file holds.
struct Limits {
  std::uint64_t maxXmlPartBytes = 32ull << 20;  // inflated size of one XML part we read
  // All XML parts together, as the zip's directory states. A deck of
  // 100,000 slides holds some 600 MB; parts are read one at a time, so this
  // bounds the time a cut may take (a few seconds a gigabyte), not its memory.
  std::uint64_t maxXmlBytesPerDeck = 2048ull << 20;
  std::uint64_t maxPictureBytes = 256ull << 20;  // inflated size of a picture we decode
  // A deck of 100,000 slides with notes holds some 400,000 entries. The
  // count alone bounds nothing a hostile file could not reach in other ways:
  // each entry costs it at least 76 bytes of directory and local header, so
  // the memory its entries take grows with the file's size.
  std::uint64_t maxEntries = 1000000;
  // That deck's relationships: some 6 per slide.
  std::uint64_t maxRelationships = 3000000;  // in all relationships parts read
};

// Limits used when a caller gives none; tests lower them to keep bombs cheap.
Limits& defaultLimits();

namespace reltype {
inline constexpr std::string_view kOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr std::string_view kStrictOfficeDocument =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";
inline constexpr std::string_view kSlide = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";
inline constexpr std::string_view kSlideLayout =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout";
inline constexpr std::string_view kSlideMaster =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster";
inline constexpr std::string_view kNotesSlide =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesSlide";
inline constexpr std::string_view kNotesMaster =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesMaster";
inline constexpr std::string_view kHandoutMaster =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/handoutMaster";
inline constexpr std::string_view kTheme = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme";
inline constexpr std::string_view kImage = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
inline constexpr std::string_view kThumbnail =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail";
inline constexpr std::string_view kExtendedProperties =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties";
// The same part as R's officer and Strict Open XML writers relate it.
inline constexpr std::string_view kPackageExtendedProperties =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/extended-properties";
inline constexpr std::string_view kStrictExtendedProperties =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/extendedProperties";
inline constexpr std::string_view kViewProps =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/viewProps";
inline constexpr std::string_view kPresProps =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/presProps";
inline constexpr std::string_view kVbaProject = "http://schemas.microsoft.com/office/2006/relationships/vbaProject";
}  // namespace reltype

namespace contenttype {
inline constexpr std::string_view kExtendedProperties =
    "application/vnd.openxmlformats-officedocument.extended-properties+xml";
}  // namespace contenttype

namespace ns {
inline constexpr std::string_view kPresentationML = "http://schemas.openxmlformats.org/presentationml/2006/main";
inline constexpr std::string_view kDrawingML = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view kRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kPackageRelationships =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view kContentTypes = "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr std::string_view kP14 = "http://schemas.microsoft.com/office/powerpoint/2010/main";
inline constexpr std::string_view kMarkupCompatibility = "http://schemas.openxmlformats.org/markup-compatibility/2006";
}  // namespace ns

struct Relationship {
  std::string id;
  std::string type;
  std::string target;    // as written in the .rels part
  std::string resolved;  // absolute part name; empty for external targets
  bool external = false;
  // A target that is only a fragment ("#_ftn1") points into the source part
  // itself; it is kept as written.
  bool fragmentOnly = false;
  // The target climbs above the package root ("../customXml/item1.xml" in
  // the package's own relationships); it resolves as a URI does, by
  // dropping the surplus "..", and is only accepted when that part exists.
  bool climbsAboveRoot = false;
  // A target that names no part of the package ("../../../etc/passwd", one
  // holding a backslash): `resolved` is empty and this says what it is, as a
  // warning names what the piece leaves out.
  std::string unusable;
  bool pointsToPart() const { return !external && !fragmentOnly; }
};

struct PartInfo {
  std::string name;            // "/ppt/slides/slide1.xml"
  std::string entryName;       // name inside the zip
  std::uint64_t index = 0;     // zip entry index
  std::uint64_t size = 0;      // inflated size as the directory claims
  int compMethod = 0;          // zip compression method of the stored bytes
  std::uint64_t compSize = 0;  // stored bytes as the directory claims
  std::uint32_t crc = 0;
  std::string contentType;  // empty when [Content_Types].xml names none
  // Where the stored bytes start in the file, and what the central
  // directory says besides: a piece copies the entry from these.
  std::uint64_t dataOffset = 0;
  std::uint16_t zipFlags = 0, dosTime = 0, dosDate = 0, versionMadeBy = 0, internalAttributes = 0;
  std::uint32_t externalAttributes = 0;
};

// libzip turns every zip entry's date into local time through the C
// library, which reads the system's time-zone file again for each entry
// unless TZ is set; naming that same file once took a tenth of a cut of a
// large deck. Leaves a TZ that is set alone. To be called first in main(),
// before any thread starts.
void PinLocalTimeZone();

// Whether libzip failed because memory ran out (its own allocations, zlib's,
// or the system's ENOMEM behind a read): std::bad_alloc then says so, in
// place of libzip's "Malloc failure" or a misleading "Not a zip archive".
bool zipOutOfMemory(const zip_error* error);

// Case-insensitive (ASCII) key for part names, as package part names compare.
std::string foldCase(std::string_view s);

// Part names compared and hashed as foldCase() would have them, without
// making the folded copy: a cut looks names up some hundred times a slide,
// and each folded copy of a name was an allocation. Maps and sets keyed
// this way keep the name as first given and take string_view lookups.
bool equalsFolded(std::string_view a, std::string_view b);
struct FoldedHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const;
};
struct FoldedEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return equalsFolded(a, b); }
};
template <class T>
using FoldedMap = std::unordered_map<std::string, T, FoldedHash, FoldedEqual>;
using FoldedSet = std::unordered_set<std::string, FoldedHash, FoldedEqual>;

// The part name of the relationships part that belongs to `partName`
// ("" for the package itself).
std::string relsPartNameFor(const std::string& partName);
// Resolves a relative target against the folder of `sourcePart`. A target
// that climbs above the package root throws Failure, unless
// `climbsAboveRoot` is given: then it resolves as a URI does (a ".." at the
// root stays at the root) and the flag tells.
std::string resolveTarget(const std::string& sourcePart, const std::string& target, bool* climbsAboveRoot = nullptr);
// A target from `fromPart` to `toPart`, relative as writers usually make it.
std::string relativeTarget(const std::string& fromPart, const std::string& toPart);
// Extension (lower case, no dot) of a part name.
std::string extensionOf(std::string_view partName);
// [Content_Types].xml and relationships parts describe the package; they
// are stored as zip entries but are never parts a relationship may target.
bool isPackageOwnPart(std::string_view partName);

class Package {
 public:
  // Opens a file as a package. Throws Failure with a description that says
  // what the file is when it is not a usable zip package.
  static std::shared_ptr<Package> open(const std::string& path, Limits limits = defaultLimits());
  ~Package();
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  const std::string& path() const { return path_; }
  const Limits& limits() const { return limits_; }
  // The file as it was opened, for reading stored bytes with pread from any
  // thread.
  int fd() const { return fd_; }
  // Whether the file still has the size and time it had when opened: one
  // written over in place may no longer hold the entries read from it.
  bool unchangedOnDisk() const;

  const PartInfo* find(std::string_view partName) const;
  // The part a relationship targets; nullptr when it is not in the package,
  // or is one of the package's own parts, or the target is no part at all.
  const PartInfo* findTarget(const Relationship& r) const;
  const PartInfo& require(std::string_view partName) const;
  const std::vector<PartInfo>& parts() const { return parts_; }
  // The latest time stamp among the zip's entries; 0 when none has one.
  std::int64_t newestEntryTime() const { return newestEntryTime_; }

  // Inflates a part, refusing to go beyond `limit` bytes or beyond the size
  // the zip's directory states, whichever is less.
  std::string read(const PartInfo& part, std::uint64_t limit) const;
  std::string readXml(std::string_view partName) const;
  // An XML part read as readXml reads it, but only where that needs nothing
  // the package shares between callers (its libzip handle, the record of
  // parts checked), so that another thread may read it while this one goes
  // on: false where readXml would have more to do or something to say.
  // noteRead() afterwards, on the package's own thread, records the check.
  bool readXmlDetached(const PartInfo& part, std::string& out) const;
  void noteRead(const PartInfo& part) const;
  // Whether the part's stored bytes inflate to what the zip's directory
  // says of them (size and checksum). Parts that pieces take over as they
  // are stored are never inflated on the way; each is checked here once per
  // package, whichever piece takes it first. A part read whole counts as
  // checked.
  bool intact(const PartInfo& part) const;

  // Relationships of a part ("" for the package). Cached; an absent .rels
  // part gives an empty list.
  const std::vector<Relationship>& relationships(const std::string& partName) const;
  const Relationship* relationship(const std::string& partName, std::string_view id) const;
  // relationships(), read on another thread as readXmlDetached reads (false
  // where it cannot, or where the part has something wrong to say), and
  // handed to the package on its own thread, for relationships() to take
  // when it is first asked (and count then, as if it had read them).
  bool readRelationshipsDetached(const std::string& partName, std::vector<Relationship>& rels) const;
  void adoptRelationships(const std::string& partName, std::vector<Relationship> rels) const;
  // Whether the part's stored bytes inflate whole to what the directory
  // says, read as readXmlDetached reads; true is taken as read with noteRead.
  bool inflatesWholeDetached(const PartInfo& part) const;
  // What a relationship whose target is not usable lacks, as warnings say
  // it: "missing part /ppt/media/a.png", "damaged part ...", "part outside
  // the package ../../x.png".
  std::string targetFault(const Relationship& r) const;

  std::string contentTypeOfExtension(std::string_view ext) const;
  const std::unordered_map<std::string, std::string>& defaultContentTypes() const { return defaults_; }

 private:
  Package() = default;
  void loadEntries();
  void loadContentTypes();
  void checkXmlTotal() const;
  void resolveInto(const std::string& partName, Relationship& rel) const;
  // The relationships in `text`, the part `relsName` of `partName`, where
  // the package holds `countBefore` already.
  void parseRelationships(const std::string& partName, const std::string& relsName, std::string& text,
                          std::vector<Relationship>& rels, std::uint64_t countBefore) const;
  const std::vector<Relationship>& keepRelationships(const std::string& partName, std::vector<Relationship> rels) const;
  [[noreturn]] void throwTooManyRelationships() const;
  std::int8_t* checkedState(const PartInfo& part) const;  // nullptr: not a part of this package
  bool storedBytesIntact(const PartInfo& part) const;
  // The part's bytes inflated at once into `out`, when they come out as the
  // directory says; false leaves the reading to libzip.
  bool inflateWhole(const PartInfo& part, std::string& out) const;
  // The zip as libzip reads it, opened again after the directory was taken
  // in, for a part that is not inflated whole.
  zip* archiveFor(const PartInfo& part) const;

  std::string path_;
  Limits limits_;
  mutable zip* zip_ = nullptr;  // only while opening, or once a part needs it
  int fd_ = -1;
  off_t openedSize_ = 0;
  timespec openedChange_{};
  std::vector<PartInfo> parts_;
  FoldedMap<std::size_t> byFoldedName_;
  std::unordered_map<std::string, std::string> defaults_;  // lower-case extension -> type
  mutable std::unordered_map<std::string, std::vector<Relationship>> relsCache_;
  static constexpr std::size_t kScannedRelationships = 16;  // parts with more have an index
  mutable std::unordered_map<std::string, std::unordered_map<std::string, std::size_t>> relsIndex_;
  mutable std::uint64_t relationshipCount_ = 0;
  mutable std::unordered_map<std::string, std::vector<Relationship>> readAhead_;
  std::int64_t newestEntryTime_ = 0;
  enum : std::int8_t { kUnchecked = 0, kIntact = 1, kDamaged = -1 };
  mutable std::vector<std::int8_t> checked_;  // by position in parts_
};

}  // namespace orvanta::opc
