/*
 * Owns a libzip archive that collects parts, in memory or as file references, and writes them only
 * in close(). The constructor reserves entry 0 for [Content_Types].xml. Every add call goes
 * through addSource, which also stamps the fixed DOS time. Content types build up in defaults_ and
 * overrides_ until close() renders them into entry 0 and commits the archive.
 */
#include "zip_package.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>

#include "xml_text.h"

namespace orvanta::deckgen {
namespace {

// libzip frees buffers it was told to own with free(); hand it a malloc'd copy
// and release our string right away.
zip_source_t* ownedBuffer(zip_t* za, const std::string& bytes) {
  // libzip 1.7 never frees a zero-length buffer it was told to own.
  if (bytes.empty()) return zip_source_buffer(za, nullptr, 0, 0);
  void* copy = std::malloc(bytes.empty() ? 1 : bytes.size());
  if (!copy) return nullptr;
  if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
  // The final 1 hands ownership of copy to libzip. If no source is made, the buffer is still ours
  // and is freed here.
  zip_source_t* src = zip_source_buffer(za, copy, bytes.size(), 1);
  if (!src) std::free(copy);
  return src;
}

}  // namespace

ZipPackage::ZipPackage(const std::string& path) : path_(path) {
  int err = 0;
  // ZIP_TRUNCATE replaces any existing archive at path instead of adding to it.
  archive_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!archive_) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    const std::string msg = "cannot create " + path + ": " + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw PackageError(msg);
  }
  // [Content_Types].xml must be the first entry; its text is only known at
  // the end, so reserve index 0 now and replace its data in close().
  addSource("[Content_Types].xml", ownedBuffer(archive_, {}));
}

ZipPackage::~ZipPackage() {
  if (archive_) zip_discard(archive_);
}

void ZipPackage::fail(const std::string& what) {
  throw PackageError(what + " (" + path_ + "): " + zip_strerror(archive_));
}

long long ZipPackage::addSource(const std::string& name, void* source) {
  auto* src = static_cast<zip_source_t*>(source);
  // fail never returns, so a null source from ownedBuffer or zip_source_file stops here.
  if (!src) fail("cannot create data source for " + name);
  const zip_int64_t idx = zip_file_add(archive_, name.c_str(), src, ZIP_FL_ENC_UTF_8);
  if (idx < 0) {
    // zip_file_add takes ownership of the source only on success, so on failure the source is
    // freed here.
    zip_source_free(src);
    fail("cannot add " + name);
  }
  zip_file_set_dostime(archive_, zip_uint64_t(idx), kFixedDosTime, kFixedDosDate, 0);
  return idx;
}

void ZipPackage::addXml(const std::string& name, std::string xml, const std::string& contentType) {
  addSource(name, ownedBuffer(archive_, xml));
  // Part names in [Content_Types].xml are absolute, hence the added slash.
  if (!contentType.empty()) overrides_.emplace_back("/" + name, contentType);
}

void ZipPackage::addBytes(const std::string& name, std::string bytes, const std::string& contentType) {
  addXml(name, std::move(bytes), contentType);
}

void ZipPackage::addStoredFile(const std::string& name, const std::string& diskPath) {
  const long long idx = addSource(name, zip_source_file(archive_, diskPath.c_str(), 0, -1));
  if (zip_set_file_compression(archive_, zip_uint64_t(idx), ZIP_CM_STORE, 0) != 0) fail("cannot store " + name);
}

void ZipPackage::addDefault(const std::string& extension, const std::string& contentType) {
  defaults_[extension] = contentType;
}

void ZipPackage::close() {
  std::string ct;
  ct.reserve(200 + overrides_.size() * 160);
  ct += kXmlDecl;
  ct += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
  // defaults_ is a std::map, so Defaults come out sorted by extension, while Overrides keep the
  // order parts were added. Equal input therefore gives the same text.
  for (const auto& [ext, type] : defaults_)
    ct += "<Default Extension=\"" + xmlEscape(ext) + "\" ContentType=\"" + xmlEscape(type) + "\"/>";
  for (const auto& [part, type] : overrides_)
    ct += "<Override PartName=\"" + xmlEscape(part) + "\" ContentType=\"" + xmlEscape(type) + "\"/>";
  ct += "</Types>";
  zip_source_t* src = ownedBuffer(archive_, ct);
  if (!src) fail("out of memory");
  // Replacing the data at index 0 keeps the types part first in the archive.
  if (zip_file_replace(archive_, 0, src, 0) != 0) {
    zip_source_free(src);
    fail("cannot write [Content_Types].xml");
  }
  zip_file_set_dostime(archive_, 0, kFixedDosTime, kFixedDosDate, 0);
  if (zip_close(archive_) != 0) fail("cannot write archive");
  // This is cleared only after zip_close succeeds. If anything above throws, the destructor
  // discards the archive and nothing is written to path.
  archive_ = nullptr;
}

}  // namespace orvanta::deckgen
