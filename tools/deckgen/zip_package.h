#pragma once
// A thin owner of a libzip archive that also collects the content types of
// the parts it is given, so [Content_Types].xml can never miss one.

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

struct zip;

namespace orvanta::deckgen {

class PackageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ZipPackage {
 public:
  // Creates or truncates `path`. Throws PackageError.
  explicit ZipPackage(const std::string& path);
  ~ZipPackage();
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;

  // `name` has no leading slash. An empty content type means the part is
  // covered by the Default for its extension.
  void addXml(const std::string& name, std::string xml, const std::string& contentType = {});
  // The file is read only when the archive is closed, which keeps media out
  // of memory; it is stored, since JPEG and PNG are compressed already.
  void addStoredFile(const std::string& name, const std::string& diskPath);
  // Raw bytes (an embedded workbook, for instance), compressed.
  void addBytes(const std::string& name, std::string bytes, const std::string& contentType);

  void addDefault(const std::string& extension, const std::string& contentType);

  // Writes [Content_Types].xml and the archive. Throws PackageError.
  void close();

  // Zip entries get this time, so equal input gives byte-equal decks. It is
  // given as the zip's own MS-DOS date and time: a time_t would go through
  // the local time zone, and the same build in another zone would differ.
  static constexpr std::uint16_t kFixedDosTime = 9 << 11;                          // 09:00:00
  static constexpr std::uint16_t kFixedDosDate = (2024 - 1980) << 9 | 5 << 5 | 1;  // 2024-05-01

 private:
  long long addSource(const std::string& name, void* source);
  [[noreturn]] void fail(const std::string& what);

  struct zip* archive_ = nullptr;
  std::string path_;
  std::map<std::string, std::string> defaults_;
  std::vector<std::pair<std::string, std::string>> overrides_;
};

}  // namespace orvanta::deckgen
