#include "office_conversion.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>
#include <utility>

#include "error_trap.h"
#include "naming.h"
#include "office_process.h"
#include "office_script.h"
#include "opc_package.h"
#include "piece_file.h"
#include "xml_util.h"

namespace fs = std::filesystem;

namespace orvanta {

namespace {

constexpr const char kCompoundFileMagic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::string_view kOdpMime = "application/vnd.oasis.opendocument.presentation";
constexpr std::string_view kOtpMime = "application/vnd.oasis.opendocument.presentation-template";

std::string utf16(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// The CurrentUserAtom at the start of the "Current User" stream: record
// header (version 0, type 0x0FF6), its length, the atom's size (20) and then
// the header token, which is 0xF3D1C4DF exactly when the document is
// encrypted. The stream is small, so it sits whole in one 64-byte mini
// sector and these bytes are contiguous in the file.
bool isEncryptedCurrentUserAtom(std::string_view at) {
  static const char kToken[] = "\xDF\xC4\xD1\xF3";
  return at.size() >= 16 && at.substr(0, 4) == std::string_view("\x00\x00\xF6\x0F", 4) &&
         at.substr(8, 4) == std::string_view("\x14\x00\x00\x00", 4) && at.substr(12, 4) == std::string_view(kToken, 4);
}

// A compound file read as its header and directory say, a few sectors at a
// time: a deck of any size (a huge sparse file included) costs the header,
// the directory's sectors and the sectors of the allocation table that chain
// them, never a read of the whole file.
class CompoundFile {
 public:
  explicit CompoundFile(int fd) : fd_(fd) {
    struct stat st {};
    size_ = ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  }

  SourceKind recognise() {
    std::string header;
    if (!read(0, 512, header)) return SourceKind::Other;
    const unsigned shift = u16(header, 0x1E);
    if (shift != 9 && shift != 12) return SourceKind::Other;
    sectorSize_ = 1u << shift;
    header_ = header;
    const std::uint32_t miniCutoff = u32(header, 0x38);
    bool presentation = false;
    bool encrypted = false;
    std::uint32_t rootStart = kEnd;
    std::uint32_t userStart = kEnd;
    std::uint64_t userSize = 0;
    // The directory's chain, followed no further than the file has sectors:
    // a chain that loops ends there.
    const std::uint64_t maxSectors = size_ / sectorSize_ + 1;
    std::uint64_t steps = 0;
    std::string sector;
    for (std::uint32_t at = u32(header, 0x30); at < kMaxRegular && steps < maxSectors; at = next(at), ++steps) {
      if (!read(offsetOf(at), sectorSize_, sector)) break;
      for (std::size_t e = 0; e + 128 <= sector.size(); e += 128) {
        const std::string_view entry = std::string_view(sector).substr(e, 128);
        const unsigned nameBytes = u16(entry, 0x40);
        if (nameBytes < 2 || nameBytes > 64) continue;
        const std::string_view name = entry.substr(0, nameBytes - 2);
        const unsigned type = static_cast<unsigned char>(entry[0x42]);
        if (type == 5) rootStart = u32(entry, 0x74);
        if (name == utf16("PowerPoint Document")) presentation = true;
        if (name == utf16("EncryptedSummary")) encrypted = true;
        if (name == utf16("Current User") && type == 2) {
          userStart = u32(entry, 0x74);
          userSize = u32(entry, 0x78);
        }
      }
    }
    if (!presentation) return SourceKind::Other;
    if (!encrypted && userStart != kEnd && userSize >= 16) {
      std::string atom;
      const bool got =
          userSize < miniCutoff ? readMini(rootStart, userStart, atom) : read(offsetOf(userStart), 16, atom);
      encrypted = got && isEncryptedCurrentUserAtom(atom);
    }
    return encrypted ? SourceKind::PowerPoint97Encrypted : SourceKind::PowerPoint97;
  }

 private:
  static constexpr std::uint32_t kEnd = 0xFFFFFFFE;
  static constexpr std::uint32_t kMaxRegular = 0xFFFFFFFA;

  static unsigned u16(std::string_view b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8;
  }
  static std::uint32_t u32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(u16(b, at)) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
  }
  std::uint64_t offsetOf(std::uint32_t sector) const { return (std::uint64_t{sector} + 1) * sectorSize_; }

  bool read(std::uint64_t offset, std::size_t n, std::string& out) const {
    if (offset + n > size_) return false;
    out.resize(n);
    std::size_t done = 0;
    while (done < n) {
      const ssize_t got = ::pread(fd_, out.data() + done, n - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<std::size_t>(got);
    }
    return true;
  }

  // The sector of the allocation table that holds the entry of `sector`:
  // the first 109 are listed in the header, the rest in a chain of their own.
  std::uint32_t tableSector(std::uint32_t index) const {
    if (index < 109) return u32(header_, 0x4C + 4 * index);
    const std::uint32_t perSector = sectorSize_ / 4 - 1;
    index -= 109;
    std::uint32_t at = u32(header_, 0x44);
    std::string s;
    for (std::uint32_t hop = 0; hop < index / perSector; ++hop) {
      if (at >= kMaxRegular || !read(offsetOf(at) + 4 * perSector, 4, s)) return kEnd;
      at = u32(s, 0);
    }
    if (at >= kMaxRegular || !read(offsetOf(at) + 4 * (index % perSector), 4, s)) return kEnd;
    return u32(s, 0);
  }

  std::uint32_t next(std::uint32_t sector) const {
    const std::uint32_t perSector = sectorSize_ / 4;
    const std::uint32_t table = tableSector(sector / perSector);
    std::string s;
    if (table >= kMaxRegular || !read(offsetOf(table) + 4 * (sector % perSector), 4, s)) return kEnd;
    return u32(s, 0);
  }

  // The first 16 bytes of a stream kept in the mini stream: mini sector
  // `start` lies within the root entry's chain of regular sectors.
  bool readMini(std::uint32_t rootStart, std::uint32_t start, std::string& out) const {
    const std::uint64_t offset = std::uint64_t{start} * 64;
    std::uint32_t at = rootStart;
    const std::uint64_t maxSectors = size_ / sectorSize_ + 1;
    for (std::uint64_t hop = 0; hop < offset / sectorSize_; ++hop) {
      if (at >= kMaxRegular || hop > maxSectors) return false;
      at = next(at);
    }
    return at < kMaxRegular && read(offsetOf(at) + offset % sectorSize_, 16, out);
  }

  int fd_;
  std::uint64_t size_ = 0;
  std::uint32_t sectorSize_ = 512;
  std::string header_;
};

// The entry's bytes, or nothing when it is missing or larger than `max`.
std::string readZipEntry(zip_t* z, const char* name, zip_uint64_t max) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(z, name, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > max) return {};
  zip_file_t* f = zip_fopen(z, name, 0);
  if (!f) return {};
  std::string out(static_cast<size_t>(st.size), '\0');
  const zip_int64_t got = zip_fread(f, out.data(), st.size);
  zip_fclose(f);
  out.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return out;
}

SourceKind recogniseOpenDocument(const std::string& path) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) return SourceKind::Other;
  std::string mime = readZipEntry(z, "mimetype", 128);
  while (!mime.empty() && (mime.back() == '\n' || mime.back() == '\r' || mime.back() == ' ')) mime.pop_back();
  SourceKind kind = mime == kOdpMime   ? SourceKind::OpenDocument
                    : mime == kOtpMime ? SourceKind::OpenDocumentTemplate
                                       : SourceKind::Other;
  // A password-protected document lists how each encrypted entry was
  // encrypted in its manifest.
  if (kind != SourceKind::Other &&
      readZipEntry(z, "META-INF/manifest.xml", 4u << 20).find("encryption-data") != std::string::npos) {
    kind = SourceKind::OpenDocumentEncrypted;
  }
  zip_discard(z);
  return kind;
}

// Whether the zip's first entry is the part list of an Office Open XML
// package, where any OpenDocument file has its "mimetype" first: such a
// package is not opened a second time, with every entry of its directory,
// only to learn that it is no OpenDocument file.
bool startsWithContentTypes(int fd) {
  constexpr std::string_view kContentTypes = "[Content_Types].xml";
  unsigned char local[30 + kContentTypes.size()];
  if (::pread(fd, local, sizeof local, 0) != static_cast<ssize_t>(sizeof local)) return false;
  const unsigned nameLength = local[26] | (local[27] << 8);
  return std::memcmp(local, "PK\x03\x04", 4) == 0 && nameLength == kContentTypes.size() &&
         std::memcmp(local + 30, kContentTypes.data(), kContentTypes.size()) == 0;
}

bool converts(SourceKind k) {
  return k == SourceKind::PowerPoint97 || k == SourceKind::OpenDocument || k == SourceKind::OpenDocumentTemplate;
}

std::string describe(SourceKind k) {
  switch (k) {
    case SourceKind::PowerPoint97:
      return "a PowerPoint 97-2003 presentation (.ppt, .pps or .pot)";
    case SourceKind::OpenDocument:
      return "an OpenDocument presentation (.odp)";
    case SourceKind::OpenDocumentTemplate:
      return "an OpenDocument presentation template (.otp)";
    default:
      return "a presentation";
  }
}

// The pieces' own format for each extension a source of this kind may have;
// the first is the one for a source whose name does not say.
struct Target {
  const char* extension;
  const char* filter;  // LibreOffice's export filter
  const char* officeOpenXml;
};
std::vector<Target> targetsFor(SourceKind k) {
  switch (k) {
    case SourceKind::PowerPoint97:
      // A show and a template of 97-2003 are the same file as a
      // presentation, told apart only by their extension.
      return {{"ppt", "MS PowerPoint 97", "pptx"},
              {"pps", "MS PowerPoint 97 AutoPlay", "ppsx"},
              {"pot", "MS PowerPoint 97 Vorlage", "potx"}};
    case SourceKind::OpenDocument:
      return {{"odp", "impress8", "pptx"}};
    case SourceKind::OpenDocumentTemplate:
      return {{"otp", "impress8_template", "potx"}};
    default:
      return {};
  }
}

Target targetFor(SourceKind k, const std::string& extension) {
  const std::vector<Target> all = targetsFor(k);
  for (const Target& t : all) {
    if (extension == t.extension) return t;
  }
  return all.front();
}

std::string withExtension(const std::string& path, const std::string& extension) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasDot ? path.substr(0, dot) : path) + "." + extension;
}

std::string foldedExtension(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : opc::foldCase(name.substr(dot + 1));
}

// LibreOffice writes a slide jump whose slide it lost as a relationship with
// an empty target, which our engine rightly refuses as damaged. Such a link
// leads nowhere, so it goes: the relationship and every reference to it.
void dropEmptyTargets(const std::string& pptx) {
  int err = 0;
  zip_t* z = zip_open(pptx.c_str(), 0, &err);
  if (!z) throw Failure(FailureKind::ConversionFailed, "LibreOffice's conversion " + pptx + " cannot be read");
  struct Discard {
    zip_t*& z;
    ~Discard() {
      if (z) zip_discard(z);
    }
  } discard{z};
  auto replace = [&](const std::string& entry, const std::string& bytes) {
    void* buf = std::malloc(bytes.size() ? bytes.size() : 1);
    if (!buf) throw std::bad_alloc();
    std::memcpy(buf, bytes.data(), bytes.size());
    zip_source_t* src = zip_source_buffer(z, buf, bytes.size(), 1);
    if (!src) {
      std::free(buf);
      throw Failure(FailureKind::ConversionFailed, "LibreOffice's conversion cannot be repaired");
    }
    const zip_int64_t idx = zip_name_locate(z, entry.c_str(), 0);
    if (idx < 0 || zip_file_replace(z, static_cast<zip_uint64_t>(idx), src, 0) != 0) {
      zip_source_free(src);
      throw Failure(FailureKind::ConversionFailed, "LibreOffice's conversion cannot be repaired");
    }
  };
  const zip_int64_t n = zip_get_num_entries(z, 0);
  bool changed = false;
  for (zip_int64_t i = 0; i < n; ++i) {
    const std::string relsEntry = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
    const size_t marker = relsEntry.find("_rels/");
    if (marker == std::string::npos || relsEntry.size() < 5 || relsEntry.compare(relsEntry.size() - 5, 5, ".rels")) {
      continue;
    }
    pugi::xml_document rels;
    xml::parse(rels, readZipEntry(z, relsEntry.c_str(), 64u << 20), relsEntry);
    std::set<std::string> dropped;
    for (pugi::xml_node r = rels.document_element().first_child(); r;) {
      pugi::xml_node next = r.next_sibling();
      if (xml::localName(r) == "Relationship" && r.attribute("Target").value()[0] == '\0' &&
          std::string_view(r.attribute("TargetMode").value()) != "External") {
        dropped.insert(r.attribute("Id").value());
        rels.document_element().remove_child(r);
      }
      r = next;
    }
    if (dropped.empty()) continue;
    replace(relsEntry, xml::serialize(rels));
    changed = true;
    const std::string owner =
        relsEntry.substr(0, marker) + relsEntry.substr(marker + 6, relsEntry.size() - marker - 6 - 5);
    if (owner.empty() || zip_name_locate(z, owner.c_str(), 0) < 0) continue;
    pugi::xml_document part;
    xml::parse(part, readZipEntry(z, owner.c_str(), 256u << 20), owner);
    xml::walkInScope(part, [&](pugi::xml_node e, const xml::NamespaceScope& scope) {
      for (pugi::xml_attribute a = e.first_attribute(); a;) {
        pugi::xml_attribute next = a.next_attribute();
        if (dropped.count(a.value()) && scope.namespaceOfAttribute(a) == opc::ns::kRelationships) {
          e.remove_attribute(a);
        }
        a = next;
      }
      return true;
    });
    replace(owner, xml::serialize(part));
  }
  if (!changed) return;
  if (zip_close(z) != 0)
    throw Failure(FailureKind::ConversionFailed,
                  "LibreOffice's conversion cannot be repaired (" + std::string(zip_strerror(z)) + ")");
  z = nullptr;
}

// The private profile's settings: LibreOffice fetches nothing a deck links
// to (pictures, sounds, OLE links), whatever the deck asks for.
void writeProfileSettings(const std::string& profile) {
  const std::string folder = profile + "/user";
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::ofstream out(folder + "/registrymodifications.xcu");
  out << R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="BlockUntrustedRefererLinks" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Impress/Misc"><prop oor:name="LinkUpdateMode" oor:op="fuse"><value>2</value></prop></item>
</oor:items>
)";
}

std::uintmax_t sizeOf(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t n = fs::file_size(path, ec);
  return ec ? 0 : n;
}

}  // namespace

SourceKind RecogniseSource(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return SourceKind::Other;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SourceKind::Other;
  char head[8] = {};
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  SourceKind kind = SourceKind::Other;
  if (got == 8 && std::memcmp(head, kCompoundFileMagic, 8) == 0) kind = CompoundFile(fd).recognise();
  const bool zip = got >= 4 && head[0] == 'P' && head[1] == 'K';
  const bool officeOpenXml = zip && startsWithContentTypes(fd);
  ::close(fd);
  if (zip && !officeOpenXml) kind = recogniseOpenDocument(path);
  return kind;
}

OfficeRoundTrip::OfficeRoundTrip(PieceFormat format, const std::atomic<bool>* cancel)
    : format_(format), cancel_(cancel) {}

OfficeRoundTrip::~OfficeRoundTrip() {
  session_.reset();
  if (!folder_.empty()) {
    RemovePrivateFolder(folder_);
  }
}

std::chrono::milliseconds OfficeRoundTrip::timeLimitFor(std::uintmax_t bytes) {
  // LibreOffice needs some seconds to start with a new profile and converts
  // a few megabytes a second; a slow disk or a busy machine gets ample room.
  return std::chrono::seconds(120) + std::chrono::milliseconds(bytes / (1u << 20) * 30000);
}

const std::string& OfficeRoundTrip::folder() {
  if (folder_.empty()) {
    // A signal that ends us during the cut removes it too.
    folder_ = MakePrivateFolder();
  }
  return folder_;
}

std::string OfficeRoundTrip::sub(const std::string& name) {
  const std::string path = folder() + "/" + name;
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) throw Failure(FailureKind::CannotWrite, "A temporary folder cannot be created in " + path);
  return path;
}

std::string OfficeRoundTrip::openable(const std::string& sourcePath) {
  kind_ = RecogniseSource(sourcePath);
  sourceExtension_ = foldedExtension(sourcePath);
  if (kind_ == SourceKind::PowerPoint97Encrypted) {
    throw Failure(FailureKind::Encrypted,
                  "This presentation is protected with a password (encrypted); remove the password in "
                  "PowerPoint and save it again to split it");
  }
  if (kind_ == SourceKind::OpenDocumentEncrypted) {
    throw Failure(FailureKind::Encrypted,
                  "This presentation is protected with a password (encrypted); remove the password in "
                  "LibreOffice and save it again to split it");
  }
  if (!converts(kind_)) return sourcePath;

  requireOffice();
  return OfficePythonBridge(soffice_) == Installed::Yes ? openThroughSession(sourcePath)
                                                        : openThroughConversion(sourcePath);
}

void OfficeRoundTrip::requireOffice() {
  soffice_ = FindOfficeProgram();
  if (soffice_.empty()) {
    throw Failure(FailureKind::NeedsLibreOffice,
                  "This is " + describe(kind_) +
                      ". Orvanta cuts such files with the help of LibreOffice, which is not installed: install "
                      "LibreOffice Impress (Debian package libreoffice-impress: sudo apt-get install "
                      "libreoffice-impress) to cut it");
  }
  if (OfficePresentationModule(soffice_) == Installed::No) {
    throw Failure(FailureKind::NeedsLibreOffice,
                  "This is " + describe(kind_) +
                      ". Orvanta cuts such files with the help of LibreOffice, which is installed without its "
                      "presentation module (Impress): install it (Debian package libreoffice-impress: sudo apt-get "
                      "install libreoffice-impress) to cut it");
  }
}

// The opening failed; `said` is what LibreOffice said of it, if anything.
Failure OfficeRoundTrip::cannotConvert(const std::string& said) const {
  return Failure(FailureKind::ConversionFailed,
                 "LibreOffice could not convert this file, " + describe(kind_) +
                     ", into a form that Orvanta can cut; the file may be damaged or hold something that LibreOffice "
                     "cannot read" +
                     (said.empty() ? std::string() : " (LibreOffice: " + said + ")"));
}

// LibreOffice opens the deck once, in a process that stays for the whole
// cut: our engine plans and cuts the conversion, and LibreOffice then writes
// every piece in the deck's own format from the document it loaded, which
// keeps what its re-save of the whole deck keeps.
std::string OfficeRoundTrip::openThroughSession(const std::string& sourcePath) {
  const std::string script = folder() + "/orvanta-office.py";
  std::ofstream(script) << kOfficeScript;
  const std::string profile = folder() + "/profile";
  writeProfileSettings(profile);
  const std::string converted = sub("opened") + "/deck.pptx";
  static std::atomic<int> sessions{0};
  const std::string pipe = "orvanta-" + std::to_string(getpid()) + "-" + std::to_string(++sessions);
  deadline_ = std::chrono::steady_clock::now() + timeLimitFor(sizeOf(sourcePath));
  session_ =
      std::make_unique<OfficeSession>(std::vector<std::string>{OfficePython(), script, soffice_, FileUrl(profile), pipe,
                                                               fs::absolute(sourcePath).string(), converted},
                                      folder() + "/session.log", cancel_);
  for (;;) {
    const std::string line = session_->receive(deadline_);
    const size_t tab = line.find('\t');
    const std::string what = line.substr(0, tab);
    const std::string rest = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    if (what == "opened") break;
    if (what == "warning") {
      warnings_.push_back(rest);
    } else if (what == "error") {
      session_.reset();
      throw cannotConvert(rest);
    }
  }
  if (!deferred()) session_->finish(deadline_);
  if (sizeOf(converted) == 0) {
    throw cannotConvert({});
  }
  dropEmptyTargets(converted);
  return converted;
}

std::string OfficeRoundTrip::openThroughConversion(const std::string& sourcePath) {
  // LibreOffice reads the source through a link of a fixed name, so that
  // its conversion gets a known name whatever the source is called.
  const std::string linked = sub("source") + "/deck." + targetsFor(kind_).front().extension;
  std::error_code ec;
  fs::create_symlink(fs::absolute(sourcePath), linked, ec);
  if (ec) fs::copy_file(sourcePath, linked, ec);
  if (ec) throw Failure(FailureKind::CannotRead, "The file " + sourcePath + " cannot be read (" + ec.message() + ")");

  OfficeRun run;
  run.program = soffice_;
  run.profileFolder = folder() + "/profile";
  writeProfileSettings(run.profileFolder);
  run.logFile = folder() + "/open.log";
  const std::string outdir = sub("opened");
  run.args = {"--convert-to", "pptx:Impress MS PowerPoint 2007 XML", "--outdir", outdir, linked};
  run.timeLimit = timeLimitFor(sizeOf(sourcePath));
  run.cancel = cancel_;
  RunOffice(run);
  const std::string converted = outdir + "/deck.pptx";
  if (sizeOf(converted) == 0) {
    throw cannotConvert(OfficeErrorLines(run.logFile));
  }
  dropEmptyTargets(converted);
  return converted;
}

void OfficeRoundTrip::planPiece(const std::string& finalPath, const std::vector<std::int32_t>& slides) {
  planned_[finalPath] = slides;
  for (std::int32_t s : slides) homes_.emplace(s, GetFileName(finalPath));
}

std::vector<std::string> OfficeRoundTrip::takeWarnings() { return std::exchange(warnings_, {}); }

std::string OfficeRoundTrip::pieceName(const std::string& outputPath) const {
  if (!converts(kind_)) return outputPath;
  const Target t = targetFor(kind_, sourceExtension_);
  if (format_ == PieceFormat::OfficeOpenXml) return withExtension(outputPath, t.officeOpenXml);
  // A name whose extension is the piece's own format keeps its spelling.
  return foldedExtension(outputPath) == t.extension ? outputPath : withExtension(outputPath, t.extension);
}

bool OfficeRoundTrip::deferred() const { return converts(kind_) && format_ == PieceFormat::Same; }

std::string OfficeRoundTrip::saveTarget(const std::string& piecePath) {
  if (!deferred()) return piecePath;
  const Target t = targetFor(kind_, sourceExtension_);
  // Numbered names: LibreOffice names each result after its input, and our
  // own names cannot trip it up whatever the user's names hold.
  char stem[32];
  std::snprintf(stem, sizeof stem, "piece-%04zu", pending_.size() + 1);
  Pending p;
  p.saved = sub("pieces") + "/" + stem + ".pptx";
  p.converted = folder() + "/converted/" + stem + "." + t.extension;
  p.final = piecePath;
  if (auto it = planned_.find(piecePath); it != planned_.end()) p.slides = it->second;
  pending_.push_back(p);
  return p.saved;
}

OfficeRoundTrip::Outcome OfficeRoundTrip::finish(const std::function<void(const std::string&)>& placed) {
  return session_ ? finishThroughSession(placed) : finishThroughConversion(placed);
}

namespace {

// Puts a piece in place; a failure after which no piece could be (the
// folder gone, unwritable or full) ends the deck with one message.
bool place(const std::string& from, const std::string& to, OfficeRoundTrip::Outcome& outcome,
           const std::function<void(const std::string&)>& placed) {
  try {
    PlaceFinishedFile(from, to);
  } catch (const DeckFatal& f) {
    outcome.failures.emplace_back(f);
    outcome.ended = true;
    return false;
  } catch (const Failure& f) {
    outcome.failures.push_back(f);
    return true;
  }
  outcome.saved.push_back(to);
  if (placed) placed(to);
  return true;
}

}  // namespace

OfficeRoundTrip::Outcome OfficeRoundTrip::finishThroughSession(const std::function<void(const std::string&)>& placed) {
  Outcome outcome;
  std::vector<Pending> pending;
  // A piece whose save failed has been reported already.
  for (const Pending& p : pending_) {
    if (sizeOf(p.saved) > 0) pending.push_back(p);
  }
  pending_.clear();
  if (pending.empty()) {
    session_.reset();
    return outcome;
  }
  const Target t = targetFor(kind_, sourceExtension_);
  std::string names;
  for (const Pending& p : pending) names += (names.empty() ? "" : ", ") + GetFileName(p.final);
  try {
    for (const auto& [slide, file] : homes_) {
      session_->send("link\t" + std::to_string(slide) + "\t" + file);
    }
    sub("converted");
    for (size_t i = 0; i < pending.size(); ++i) {
      std::string slides;
      for (std::int32_t s : pending[i].slides) slides += (slides.empty() ? "" : ",") + std::to_string(s);
      session_->send("piece\t" + std::to_string(i) + "\t" + pending[i].converted + "\t" + t.filter + "\t" + slides);
    }
    session_->endInput();
    // Each piece is put in place as soon as LibreOffice has written it.
    deadline_ = std::chrono::steady_clock::now() + timeLimitFor(fs::file_size(folder() + "/opened/deck.pptx"));
    for (size_t answered = 0; answered < pending.size();) {
      const std::string line = session_->receive(deadline_);
      std::vector<std::string> fields;
      for (size_t start = 0;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
      }
      if (fields.size() < 2 || (fields[0] != "saved" && fields[0] != "failed")) continue;
      const size_t i = std::stoul(fields[1]);
      if (i >= pending.size()) continue;
      ++answered;
      if (fields[0] == "failed" || sizeOf(pending[i].converted) == 0) {
        outcome.failures.emplace_back(
            FailureKind::ConversionFailed,
            "The piece " + pending[i].final + " was not saved: LibreOffice could not write it in the ." + t.extension +
                " format" + (fields.size() > 2 ? " (LibreOffice: " + fields[2] + ")" : std::string()));
        continue;
      }
      if (!place(pending[i].converted, pending[i].final, outcome, placed)) break;
      std::error_code ec;
      fs::remove(pending[i].converted, ec);
    }
  } catch (const Failure& f) {
    outcome.failures.emplace_back(KindOf(f), "The pieces " + names + " were not all saved: " + f.what());
  }
  // LibreOffice ends in its own time, which tidies up after it; a few
  // seconds at most, then the group is ended.
  session_->finish(std::min(deadline_, std::chrono::steady_clock::now() + std::chrono::seconds(10)));
  session_.reset();
  return outcome;
}

OfficeRoundTrip::Outcome OfficeRoundTrip::finishThroughConversion(
    const std::function<void(const std::string&)>& placed) {
  Outcome outcome;
  std::vector<Pending> pending;
  std::uintmax_t bytes = 0;
  for (const Pending& p : pending_) {
    // A piece whose save failed has been reported already.
    if (sizeOf(p.saved) == 0) continue;
    bytes += sizeOf(p.saved);
    pending.push_back(p);
  }
  pending_.clear();
  if (pending.empty()) return outcome;

  const Target t = targetFor(kind_, sourceExtension_);
  OfficeRun run;
  run.program = soffice_;
  run.profileFolder = folder() + "/profile";
  run.logFile = folder() + "/save.log";
  run.args = {"--convert-to", std::string(t.extension) + ":" + t.filter, "--outdir", sub("converted")};
  for (const Pending& p : pending) run.args.push_back(p.saved);
  run.timeLimit = timeLimitFor(bytes);
  run.cancel = cancel_;
  try {
    RunOffice(run);
  } catch (const Failure& f) {
    std::string names;
    for (const Pending& p : pending) names += (names.empty() ? "" : ", ") + GetFileName(p.final);
    outcome.failures.emplace_back(KindOf(f), "The pieces " + names + " were not saved: " + f.what());
    return outcome;
  }
  const std::string said = OfficeErrorLines(run.logFile);
  for (const Pending& p : pending) {
    if (sizeOf(p.converted) == 0) {
      outcome.failures.emplace_back(FailureKind::ConversionFailed,
                                    "The piece " + p.final +
                                        " was not saved: LibreOffice could not convert it to the ." + t.extension +
                                        " format" + (said.empty() ? std::string() : " (LibreOffice: " + said + ")"));
      continue;
    }
    if (!place(p.converted, p.final, outcome, placed)) break;
  }
  return outcome;
}

}  // namespace orvanta
