#pragma once
// Writing a zip archive entry by entry onto a file descriptor, from bytes
// that are already compressed and whose checksum is already known.
//
// Why not a library: a piece takes most of its entries over from the source
// as the source stores them, and their CRC-32 is checked once per cut where
// the source is read. No library Debian carries writes such an entry without
// computing its checksum again: libzip's zip_close recomputes it for every
// stored entry it writes, minizip runs crc32 over every write even in raw
// mode, and libarchive cannot take data that is already deflated. For a
// deck of pictures that second checksum was a large share of a cut.
//
// Local headers and central directory records are written from the values
// the caller gives (for a copied entry, its source's central directory:
// checksum, sizes, method, flags, date), Zip64 fields only where a size,
// an offset or the number of entries needs them. Bytes taken from another
// file move with copy_file_range (large entries) or one pread into the
// write buffer (small ones), and reach the file in large pwrites.

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::zipfile {

// Bytes on their way to the file. Unlike a string it grows without
// clearing what it adds: an entry read from the source fills its space at
// once, and clearing it first cost as much as the read.
class Bytes {
 public:
  std::size_t size() const { return size_; }
  const char* data() const { return data_.get(); }
  void clear() { size_ = 0; }
  void reserve(std::size_t capacity);
  // `n` more bytes, not yet set, for the caller to fill.
  char* grow(std::size_t n);
  void append(const char* from, std::size_t n) { std::copy_n(from, n, grow(n)); }
  Bytes& operator+=(std::string_view s) {
    append(s.data(), s.size());
    return *this;
  }
  Bytes& operator+=(char c) { return *this += std::string_view(&c, 1); }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0, capacity_ = 0;
};

// What a central directory record says of one entry, less its extra
// fields and comment, which are not carried over.
struct EntryHeader {
  std::string name;                      // as stored: raw bytes
  std::uint16_t versionMadeBy = 0x031E;  // Unix, zip 3.0
  std::uint16_t flags = 0;               // bit 3 (sizes after the data) is never written
  std::uint16_t method = 8;              // 0 stored, 8 deflated
  std::uint16_t dosTime = 0;
  std::uint16_t dosDate = 0x21;  // 1980-01-01
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::uint16_t internalAttributes = 0;
  std::uint32_t externalAttributes = 0100644u << 16;  // a regular file, rw-r--r--
};

// The MS-DOS date and time of `when` in local time, as zip entries carry
// it; dates before 1980 become 1980-01-01.
void DosDateTime(std::time_t when, std::uint16_t& dosDate, std::uint16_t& dosTime);

class ZipWriter {
 public:
  enum class Fault { None, Write, Read, ShortSource };

  // Writes from offset `start` of `fd` onward; the archive's offsets count
  // from the file's start, as a reader finds them.
  explicit ZipWriter(int fd, std::uint64_t start = 0);
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // `data` holds header.compressedSize bytes, compressed by header.method.
  bool addBytes(const EntryHeader& header, const char* data);
  // The entry's compressed bytes are header.compressedSize bytes of
  // `sourceFd` from `dataOffset`.
  bool addCopy(const EntryHeader& header, int sourceFd, std::uint64_t dataOffset);
  // The central directory and its end records; then every byte is written.
  bool finish();

  Fault fault() const { return fault_; }
  int error() const { return error_; }  // errno of the fault
  std::uint64_t position() const { return position_; }

  // Entries at least this large are copied file to file, not through memory
  // (one copy in the kernel instead of two, which tells in a cut whose
  // pieces come to gigabytes); below it, a copy_file_range per entry costs
  // more than its read into the buffer.
  static constexpr std::uint64_t kDirectCopy = 256 * 1024;

 private:
  struct Written {
    EntryHeader header;
    std::uint64_t offset;
  };
  bool fail(Fault fault, int error);
  void putLocalHeader(const EntryHeader& h);
  void putCentralRecord(const Written& w);
  void putEnd(std::uint64_t directoryOffset, std::uint64_t directorySize);
  bool flush();
  bool copyDirect(int sourceFd, std::uint64_t from, std::uint64_t length);

  int fd_;
  std::uint64_t position_;   // where the next byte goes
  std::uint64_t flushedTo_;  // bytes before this are in the file
  Bytes buffer_;             // bytes from flushedTo_ on
  std::vector<Written> entries_;
  Fault fault_ = Fault::None;
  int error_ = 0;
};

}  // namespace orvanta::zipfile
