/*
 * Builds a zip archive in an in-memory buffer and writes it to the descriptor with positioned
 * writes once the buffer passes about 1 MiB. Each add records the entry's header with the offset
 * it starts at, appends a local header and the entry's bytes, and advances position_. A large
 * copied entry flushes the buffer first and then goes file to file, after which flushedTo_ and
 * position_ are equal again. finish turns the recorded entries into central records and end
 * records and flushes them. After the first fault, every add and finish returns false, and fault()
 * and error() keep that first fault.
 */
#include "zip_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace orvanta::zipfile {

namespace {

constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
constexpr std::uint16_t kMax16 = 0xFFFFu;
constexpr std::uint16_t kSizesAfterData = 1u << 3;
// The constructor reserves 64 KiB beyond this, so a header or small entry appended past the
// threshold need not grow the buffer.
constexpr std::size_t kFlushAt = 1u << 20;

// Little-endian as zip requires: 0x1234 goes out as 0x34, then 0x12.
void put16(Bytes& out, std::uint64_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(Bytes& out, std::uint64_t v) {
  put16(out, v & 0xFFFF);
  put16(out, (v >> 16) & 0xFFFF);
}
void put64(Bytes& out, std::uint64_t v) {
  put32(out, v & kMax32);
  put32(out, v >> 32);
}

// `>=` because 0xFFFFFFFF in a 32-bit field is the marker that sends a reader to the Zip64 field,
// so a size of exactly that value must go there as well.
bool needsZip64(const EntryHeader& h) { return h.size >= kMax32 || h.compressedSize >= kMax32; }

// Zip64 entries need a reader of version 4.5.
std::uint16_t versionNeeded(const EntryHeader& h, bool zip64) {
  if (zip64) return 45;
  // Stored data needs version 1.0 and deflated data 2.0.
  return h.method == 0 ? 10 : 20;
}

// Checksum and sizes are always in the local header, so no data descriptor follows and the bit
// would mislead a reader.
std::uint16_t writtenFlags(const EntryHeader& h) { return h.flags & static_cast<std::uint16_t>(~kSizesAfterData); }

}  // namespace

void Bytes::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  // The new bytes are left unset; only the size_ bytes in use are copied over.
  auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
  std::copy_n(data_.get(), size_, bigger.get());
  data_ = std::move(bigger);
  capacity_ = capacity;
}

char* Bytes::grow(std::size_t n) {
  // At least doubling: with capacity 100, size 90 and n 20, reserve(max(110, 200)) makes it 200.
  // From empty, it becomes exactly n.
  if (capacity_ - size_ < n) reserve(std::max(size_ + n, capacity_ * 2));
  char* const at = data_.get() + size_;
  size_ += n;
  return at;
}

void DosDateTime(std::time_t when, std::uint16_t& dosDate, std::uint16_t& dosTime) {
  std::tm t{};
  // 0x21 is month 1 (1 << 5) and day 1 with year field 0, that is 1980-01-01.
  if (!localtime_r(&when, &t) || t.tm_year < 80) {
    dosDate = 0x21;
    dosTime = 0;
    return;
  }
  // The year field has 7 bits, so 127 (2107) is the limit. For 2024-03-15 14:30:45 the date is
  // (44<<9)|(3<<5)|15 = 22639 and the time is (14<<11)|(30<<5)|22 = 29654.
  const int year = std::min(t.tm_year - 80, 127);
  dosDate = static_cast<std::uint16_t>((year << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  dosTime = static_cast<std::uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}

ZipWriter::ZipWriter(int fd, std::uint64_t start) : fd_(fd), position_(start), flushedTo_(start) {
  buffer_.reserve(kFlushAt + 64 * 1024);
}

bool ZipWriter::fail(Fault fault, int error) {
  // Only the first fault is kept; later failures return false without overwriting it.
  if (fault_ == Fault::None) {
    fault_ = fault;
    error_ = error;
  }
  return false;
}

void ZipWriter::putLocalHeader(const EntryHeader& h) {
  const bool zip64 = needsZip64(h);
  Bytes& b = buffer_;
  put32(b, 0x04034b50);
  put16(b, versionNeeded(h, zip64));
  put16(b, writtenFlags(h));
  put16(b, h.method);
  put16(b, h.dosTime);
  put16(b, h.dosDate);
  put32(b, h.crc);
  // Marker values; the real sizes follow in the Zip64 extra field.
  put32(b, zip64 ? kMax32 : h.compressedSize);
  put32(b, zip64 ? kMax32 : h.size);
  put16(b, h.name.size());
  // 20 is the 4-byte field header plus two 8-byte sizes.
  put16(b, zip64 ? 20 : 0);
  b += h.name;
  if (zip64) {
    // Both sizes, as a local header's Zip64 field always holds them.
    put16(b, 0x0001);
    put16(b, 16);
    put64(b, h.size);
    put64(b, h.compressedSize);
  }
  // 30 is the fixed part of a local header.
  position_ += 30 + h.name.size() + (zip64 ? 20 : 0);
}

bool ZipWriter::addBytes(const EntryHeader& header, const char* data) {
  if (fault_ != Fault::None) return false;
  if (header.name.size() > kMax16) return fail(Fault::Write, ENAMETOOLONG);
  // The offset is taken before the header is written, because the central record points at the
  // header.
  entries_.push_back(Written{header, position_});
  putLocalHeader(header);
  buffer_.append(data, static_cast<std::size_t>(header.compressedSize));
  position_ += header.compressedSize;
  return buffer_.size() < kFlushAt || flush();
}

bool ZipWriter::addCopy(const EntryHeader& header, int sourceFd, std::uint64_t dataOffset) {
  if (fault_ != Fault::None) return false;
  if (header.name.size() > kMax16) return fail(Fault::Write, ENAMETOOLONG);
  entries_.push_back(Written{header, position_});
  putLocalHeader(header);
  // The kernel copy writes straight to the file at position_, so everything buffered before it
  // must reach the file first.
  if (header.compressedSize >= kDirectCopy) {
    if (!flush()) return false;
    return copyDirect(sourceFd, dataOffset, header.compressedSize);
  }
  const std::size_t n = static_cast<std::size_t>(header.compressedSize);
  // grow leaves the space unset; the reads below fill all n bytes.
  char* const to = buffer_.grow(n);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(sourceFd, to + got, n - got, static_cast<off_t>(dataOffset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return fail(Fault::Read, errno);
    // The source ended before the compressedSize bytes its directory promised.
    if (r == 0) return fail(Fault::ShortSource, EIO);
    got += static_cast<std::size_t>(r);
  }
  position_ += n;
  return buffer_.size() < kFlushAt || flush();
}

bool ZipWriter::copyDirect(int sourceFd, std::uint64_t from, std::uint64_t length) {
  auto in = static_cast<off_t>(from);
  auto out = static_cast<off_t>(position_);
  std::uint64_t left = length;
  bool kernelCopies = true;
  std::string chunk;
  while (left > 0) {
    if (kernelCopies) {
      // copy_file_range advances `in` and `out` itself, so a fallback below continues from where
      // it stopped.
      const ssize_t r = ::copy_file_range(sourceFd, &in, fd_, &out, static_cast<std::size_t>(left), 0);
      if (r > 0) {
        left -= static_cast<std::uint64_t>(r);
        continue;
      }
      if (r == 0) return fail(Fault::ShortSource, EIO);
      if (errno == EINTR) continue;
      // Across file systems on older kernels, or where the file system has
      // no such copy: through memory instead.
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return fail(Fault::Write, errno);
      kernelCopies = false;
      // Stays off for the rest of this entry; the next large entry tries the kernel copy again.
      chunk.resize(1u << 20);
    }
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
    const ssize_t r = ::pread(sourceFd, chunk.data(), step, in);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return fail(Fault::Read, errno);
    if (r == 0) return fail(Fault::ShortSource, EIO);
    for (ssize_t done = 0; done < r;) {
      const ssize_t w = ::pwrite(fd_, chunk.data() + done, static_cast<std::size_t>(r - done), out);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return fail(Fault::Write, errno);
      done += w;
      out += w;
    }
    in += r;
    left -= static_cast<std::uint64_t>(r);
  }
  position_ += length;
  // The buffer was empty when the copy began, so the file now holds every byte up to position_.
  flushedTo_ = position_;
  return true;
}

// Writes at flushedTo_ and retries partial writes and EINTR until the whole buffer is out.
bool ZipWriter::flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t w =
        ::pwrite(fd_, buffer_.data() + done, buffer_.size() - done, static_cast<off_t>(flushedTo_ + done));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return fail(Fault::Write, errno);
    done += static_cast<std::size_t>(w);
  }
  flushedTo_ += buffer_.size();
  buffer_.clear();
  return true;
}

void ZipWriter::putCentralRecord(const Written& w) {
  const EntryHeader& h = w.header;
  // Each field switches to Zip64 on its own, since a central record carries only the values that
  // overflowed.
  const bool bigSize = h.size >= kMax32, bigCompressed = h.compressedSize >= kMax32, bigOffset = w.offset >= kMax32;
  const std::size_t extra = (bigSize ? 8 : 0) + (bigCompressed ? 8 : 0) + (bigOffset ? 8 : 0);
  const bool zip64 = extra > 0;
  Bytes& b = buffer_;
  put32(b, 0x02014b50);
  const unsigned madeBy = h.versionMadeBy;
  // The upper byte (host system) is kept and the lower byte is raised to at least 45: 0x031E
  // becomes 0x032D.
  put16(b, zip64 ? (madeBy & 0xFF00u) | std::max(madeBy & 0xFFu, 45u) : madeBy);
  put16(b, versionNeeded(h, needsZip64(h) || zip64));
  put16(b, writtenFlags(h));
  put16(b, h.method);
  put16(b, h.dosTime);
  put16(b, h.dosDate);
  put32(b, h.crc);
  put32(b, bigCompressed ? kMax32 : h.compressedSize);
  put32(b, bigSize ? kMax32 : h.size);
  put16(b, h.name.size());
  // Counts the 4-byte field header as well: only a large offset gives extra 8 and a length of 12.
  put16(b, zip64 ? extra + 4 : 0);
  put16(b, 0);  // comment
  put16(b, 0);  // disk
  put16(b, h.internalAttributes);
  put32(b, h.externalAttributes);
  put32(b, bigOffset ? kMax32 : w.offset);
  b += h.name;
  if (zip64) {
    // Only the fields that overflowed, in this order.
    put16(b, 0x0001);
    put16(b, extra);
    if (bigSize) put64(b, h.size);
    if (bigCompressed) put64(b, h.compressedSize);
    if (bigOffset) put64(b, w.offset);
  }
}

void ZipWriter::putEnd(std::uint64_t directoryOffset, std::uint64_t directorySize) {
  const std::uint64_t count = entries_.size();
  // The 16-bit entry count also uses 0xFFFF as its marker, hence `>=`.
  const bool zip64 = count >= kMax16 || directoryOffset >= kMax32 || directorySize >= kMax32;
  Bytes& b = buffer_;
  if (zip64) {
    // The Zip64 end record follows the directory directly, and the locator points at it.
    const std::uint64_t recordOffset = directoryOffset + directorySize;
    put32(b, 0x06064b50);
    // 44 = 2+2+4+4+8+8+8+8.
    put64(b, 44);  // the record's size after this field
    put16(b, 0x032D);
    put16(b, 45);
    put32(b, 0);
    put32(b, 0);
    put64(b, count);
    put64(b, count);
    put64(b, directorySize);
    put64(b, directoryOffset);
    put32(b, 0x07064b50);
    put32(b, 0);
    put64(b, recordOffset);
    // Total disks: one.
    put32(b, 1);
  }
  put32(b, 0x06054b50);
  put16(b, 0);
  put16(b, 0);
  // A value that overflowed becomes its marker here; readers take the real one from the Zip64
  // record.
  put16(b, std::min<std::uint64_t>(count, kMax16));
  put16(b, std::min<std::uint64_t>(count, kMax16));
  put32(b, std::min<std::uint64_t>(directorySize, kMax32));
  put32(b, std::min<std::uint64_t>(directoryOffset, kMax32));
  put16(b, 0);
}

bool ZipWriter::finish() {
  if (fault_ != Fault::None) return false;
  // The directory starts right after the last entry's data.
  const std::uint64_t directoryOffset = position_;
  for (const Written& w : entries_) {
    putCentralRecord(w);
    if (buffer_.size() >= kFlushAt && !flush()) return false;
  }
  // Intermediate flushes may already have moved some records out of the buffer, so the size counts
  // flushed and buffered bytes from directoryOffset on.
  const std::uint64_t directorySize = flushedTo_ + buffer_.size() - directoryOffset;
  putEnd(directoryOffset, directorySize);
  position_ = flushedTo_ + buffer_.size();
  return flush();
}

}  // namespace orvanta::zipfile
