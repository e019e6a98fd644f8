#include "piece_package.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

#include "error_trap.h"

namespace orvanta::engine {

namespace {

constexpr const char* kRelsContentType = "application/vnd.openxmlformats-package.relationships+xml";

// The source's own relationships part when a part keeps its name and
// every relationship as it was; nullptr when they have to be written anew.
const opc::PartInfo* unchangedRelationships(const opc::Package& pkg, const PiecePart& p) {
  if (p.source.empty() || p.name != p.source || !p.droppedRelIds.empty()) return nullptr;
  const auto& src = pkg.relationships(p.source);
  if (src.size() != p.rels.size()) return nullptr;
  for (size_t i = 0; i < src.size(); ++i) {
    const opc::Relationship& a = src[i];
    const PieceRelationship& b = p.rels[i];
    if (a.id != b.id || a.type != b.type || a.external != b.external || a.fragmentOnly != b.verbatim) return nullptr;
    if (a.pointsToPart()) {
      const opc::PartInfo* t = pkg.find(a.resolved);
      if (!t || t->name != b.target) return nullptr;
    } else if (a.target != b.target) {
      return nullptr;
    }
  }
  return pkg.find(opc::relsPartNameFor(p.source));
}

std::string contentTypesXml(const opc::Package& pkg, const std::vector<PiecePart>& parts) {
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
  std::map<std::string, std::string> defaults{{"rels", kRelsContentType}, {"xml", "application/xml"}};
  // Extensions whose parts all share the source's default type get a Default.
  std::map<std::string, bool> usable;
  for (const auto& p : parts) {
    std::string ext = opc::extensionOf(p.name);
    if (ext.empty() || ext == "rels" || ext == "xml") continue;
    std::string def = pkg.contentTypeOfExtension(ext);
    bool ok = !def.empty() && def == p.contentType;
    auto [it, inserted] = usable.emplace(ext, ok);
    if (!inserted) it->second = it->second && ok;
  }
  for (const auto& [ext, ok] : usable) {
    if (ok) defaults[ext] = pkg.contentTypeOfExtension(ext);
  }
  for (const auto& [ext, ct] : defaults) {
    x += "<Default Extension=\"" + toXmlText(ext) + "\" ContentType=\"" + toXmlText(ct) + "\"/>";
  }
  for (const auto& p : parts) {
    std::string ext = opc::extensionOf(p.name);
    auto d = defaults.find(ext);
    if (d != defaults.end() && d->second == p.contentType) continue;
    x += "<Override PartName=\"" + toXmlText(encodeTarget(p.name)) + "\" ContentType=\"" + toXmlText(p.contentType) +
         "\"/>";
  }
  return x + "</Types>";
}

// Owns an output archive until it is committed; a failure on the way leaves
// no trace (libzip writes to a temporary file and renames it at the end).
class OutputArchive {
 public:
  explicit OutputArchive(const std::string& path) : path_(path) {
    int err = 0;
    zip_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!zip_) {
      zip_error_t ze;
      zip_error_init_with_code(&ze, err);
      std::string why = zip_error_strerror(&ze);
      zip_error_fini(&ze);
      throw Failure("The file " + path + " cannot be created (" + why + ")");
    }
  }
  ~OutputArchive() {
    if (zip_) zip_discard(zip_);
  }
  zip_t* get() const { return zip_; }
  void addBuffer(const std::string& entry, std::string bytes) {
    if (bytes.empty()) {  // libzip 1.7 never frees a zero-length buffer it owns
      zip_source_t* empty = zip_source_buffer(zip_, nullptr, 0, 0);
      if (!empty) fail("a part cannot be buffered");
      add(entry, empty);
      return;
    }
    void* buf = std::malloc(bytes.size());
    if (!buf) throw std::bad_alloc();
    std::memcpy(buf, bytes.data(), bytes.size());
    zip_source_t* src = zip_source_buffer(zip_, buf, bytes.size(), 1);
    if (!src) {
      std::free(buf);
      fail("a part cannot be buffered");
    }
    add(entry, src);
  }
  // The entry's bytes as the source stores them: a stored picture stays
  // stored and a deflated part is not inflated and deflated again.
  void addCompressedCopy(const std::string& entry, zip_t* from, std::uint64_t index, int method) {
    zip_source_t* src = zip_source_zip(zip_, from, index, ZIP_FL_COMPRESSED, 0, -1);
    if (!src) fail("a part of the source cannot be copied");
    const zip_int64_t idx = add(entry, src);
    if (zip_set_file_compression(zip_, static_cast<zip_uint64_t>(idx), method, 0) != 0) {
      fail("the compression of " + entry + " cannot be kept");
    }
  }
  void commit() {
    if (zip_close(zip_) != 0) {
      std::string why = zip_strerror(zip_);
      throw Failure("The file " + path_ + " cannot be written (" + why + ")");
    }
    zip_ = nullptr;
  }

 private:
  zip_int64_t add(const std::string& entry, zip_source_t* src) {
    zip_int64_t idx = zip_file_add(zip_, entry.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (idx < 0) {
      zip_source_free(src);
      fail("the entry " + entry + " cannot be added");
    }
    return idx;
  }
  [[noreturn]] void fail(const std::string& what) {
    throw Failure("The file " + path_ + " cannot be written: " + what + " (" + zip_strerror(zip_) + ")");
  }
  std::string path_;
  zip_t* zip_ = nullptr;
};

}  // namespace

void writePiecePackage(const PartGraph& graph, const std::vector<PieceRelationship>& packageRels,
                       std::size_t presentationIndex, const std::string& fileName) {
  const opc::Package& pkg = graph.package();
  const std::vector<PiecePart>& parts = graph.parts();
  OutputArchive out(fileName);
  out.addBuffer("[Content_Types].xml", contentTypesXml(pkg, parts));
  out.addBuffer("_rels/.rels", relationshipsXml(packageRels, ""));
  // Main part first after the package's own parts, then the rest in the
  // order they were reached.
  std::vector<size_t> order;
  order.push_back(presentationIndex);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i != presentationIndex) order.push_back(i);
  }
  for (size_t i : order) {
    const PiecePart& p = parts[i];
    // A part that keeps its name keeps the source's own zip entry name.
    std::string entry = p.name.substr(1);
    if (!p.source.empty() && p.name == p.source) entry = pkg.require(p.source).entryName;
    if (p.data) {
      out.addBuffer(entry, *p.data);
    } else {
      const opc::PartInfo& info = pkg.require(p.source);
      out.addCompressedCopy(entry, pkg.archive(), info.index, info.compMethod);
    }
    if (p.rels.empty()) continue;
    const size_t slash = entry.rfind('/');
    const std::string relsEntry = (slash == std::string::npos ? std::string() : entry.substr(0, slash + 1)) + "_rels/" +
                                  entry.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";
    if (const opc::PartInfo* same = unchangedRelationships(pkg, p)) {
      out.addCompressedCopy(relsEntry, pkg.archive(), same->index, same->compMethod);
    } else {
      out.addBuffer(relsEntry, relationshipsXml(p.rels, p.name));
    }
  }
  out.commit();
}

}  // namespace orvanta::engine
