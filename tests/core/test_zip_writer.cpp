// The zip writer on its own: what it writes must be read back, entry for
// entry, by libzip and by Info-ZIP's unzip, whichever way an entry came in
// and wherever the Zip64 fields become necessary.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "recording_host.h"
#include "zip_writer.h"

using orvanta::testing::TempDir;
using orvanta::zipfile::EntryHeader;
using orvanta::zipfile::ZipWriter;

namespace {

// The checksum a zip header carries for an entry: zlib's CRC-32 of the uncompressed content,
// started from zlib's initial value 0.
std::uint32_t crcOf(const std::string& s) {
  return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// Compresses `s` as zip method 8 stores it, so a test can hand the writer bytes that are already
// compressed together with the sizes and checksum of the original.
std::string deflated(const std::string& s) {
  z_stream z{};
  // Negative window bits make a raw deflate stream with no zlib header or trailer, which is the
  // form a zip entry holds.
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound is the most this input can grow to, so a single deflate call with Z_FINISH can
  // complete the stream, and the next check expects exactly that.
  std::string out(deflateBound(&z, static_cast<uLong>(s.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
  z.avail_in = static_cast<uInt>(s.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // The buffer was sized for the worst case; trimming to total_out keeps only the bytes deflate
  // produced.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// `content` is what the entry inflates to and gives the checksum and size; `stored` is what goes
// into the archive and gives only the compressed size. For a stored entry the two are the same
// text.
EntryHeader headerFor(const std::string& name, const std::string& content, const std::string& stored, int method) {
  EntryHeader h;
  h.name = name;
  h.method = static_cast<std::uint16_t>(method);
  h.crc = crcOf(content);
  h.size = content.size();
  h.compressedSize = stored.size();
  return h;
}

// Closes the descriptor when the test leaves the scope, even through a failed ASSERT; a failed
// open leaves a negative value, which is never closed.
struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Every entry of the archive: name and inflated content, as libzip reads
// them (checking each entry's checksum); "!" and libzip's error for an
// entry that fails.
std::vector<std::pair<std::string, std::string>> readBack(const std::string& path, int flags = ZIP_CHECKCONS) {
  int error = 0;
  // By default ZIP_CHECKCONS asks libzip for its stricter consistency checks when it opens the
  // archive; a caller can pass 0 to open without them.
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY | flags, &error);
  EXPECT_NE(z, nullptr) << "libzip error " << error;
  std::vector<std::pair<std::string, std::string>> out;
  if (!z) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    std::string content;
    zip_file_t* f = zip_fopen_index(z, index, 0);
    char buf[65536];
    // `got` starts at -1 when the entry could not be opened, so the error branch below records
    // that failure. It starts at 0 otherwise, so an empty entry reads back as an empty string
    // rather than as an error.
    zip_int64_t got = f ? 0 : -1;
    while (f && (got = zip_fread(f, buf, sizeof buf)) > 0) content.append(buf, static_cast<std::size_t>(got));
    // A checksum mismatch makes zip_fread fail at the end of the data, so such an entry comes back
    // as "!" followed by the message; the checksum test relies on this marker.
    if (got < 0) content = std::string("!") + (f ? zip_file_strerror(f) : zip_strerror(z));
    if (f) zip_fclose(f);
    // ZIP_FL_ENC_RAW returns the name bytes as they are stored, so the comparisons see exactly
    // what the writer wrote.
    out.emplace_back(zip_get_name(z, index, ZIP_FL_ENC_RAW), content);
  }
  // The archive was only read, so it is closed without writing anything back.
  zip_discard(z);
  return out;
}

// Runs Info-ZIP's unzip in quiet test mode on the archive and returns its exit status, which is 0
// when every entry tests correctly. It returns -1 when unzip did not exit normally.
int unzipTest(const std::string& path) {
  const std::string command = "unzip -tqq '" + path + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A source archive as another program writes it: a deflated part, a
// stored picture and a stored part large enough to be copied file to file.
std::string makeSource(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& parts) {
  const std::string path = dir.file("source.zip");
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(z, nullptr);
  for (const auto& [name, content] : parts) {
    zip_source_t* s = zip_source_buffer(z, content.data(), content.size(), 0);
    const zip_int64_t i = zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(i, 0);
    zip_set_file_compression(z, static_cast<zip_uint64_t>(i),
                             name.find(".png") != std::string::npos ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    // Every entry gets the same fixed modification time, so the test can check that the dates
    // survive copying.
    zip_file_set_mtime(z, static_cast<zip_uint64_t>(i), 1700000000, 0);
  }
  // zip_close is where libzip reads the buffers and writes the archive, so `parts` must stay alive
  // until this call.
  EXPECT_EQ(zip_close(z), 0);
  return path;
}

// Where an entry's stored bytes start, from its local header.
std::uint64_t dataOffsetOf(int fd, zip_t* z, zip_uint64_t index) {
  // Walk the local headers: each is followed by its data.
  std::uint64_t at = 0;
  // Starts at offset 0 and assumes the entries follow one another in index order, with each local
  // header directly followed by its data.
  for (zip_uint64_t i = 0;; ++i) {
    unsigned char h[30];
    // A local header has 30 fixed bytes; a short read ends the walk with 0.
    if (::pread(fd, h, sizeof h, static_cast<off_t>(at)) != 30) return 0;
    // Bytes 26–27 hold the name length and bytes 28–29 the extra-field length, both little-endian.
    // With no extra field, a first entry named "ppt/slides/slide7.xml" (21 bytes) has its data at
    // 30 + 21 = 51.
    const std::uint64_t data = at + 30 + (h[26] | h[27] << 8) + (h[28] | h[29] << 8);
    zip_stat_t si;
    zip_stat_init(&si);
    // The compressed size comes from libzip's central directory, because a local header written
    // with flag bit 3 may carry zeros in its size fields.
    zip_stat_index(z, i, 0, &si);
    if (i == index) return data;
    // Bit 3 of the flags (byte 6) means a 16-byte data descriptor follows the data: a signature,
    // the CRC and two 4-byte sizes. The next header starts after that descriptor.
    at = data + si.comp_size + ((h[6] & 8) ? 16 : 0);
  }
}

TEST(ZipWriter, entriesMadeAndCopiedReadBackWithTheirNamesContentsAndDates) {
  TempDir dir;
  std::string picture;
  // A fixed seed gives the same picture bytes on every run, so a failure can be reproduced.
  std::srand(5);
  while (picture.size() < ZipWriter::kDirectCopy + 1000) picture += static_cast<char>(std::rand());
  std::vector<std::pair<std::string, std::string>> parts{
      {"ppt/slides/slide7.xml", std::string(5000, 'x') + "<p:sld/>"},
      {"ppt/media/small.png", "\x89PNG tiny"},
  };
  // Copied through memory: the last comes to a buffer already holding the
  // others, which has to grow and keep them.
  for (int i = 0; i < 9; ++i) parts.emplace_back("ppt/media/m" + std::to_string(i) + ".png", picture.substr(i, 100000));
  // This entry is one byte below kDirectCopy, so it is the largest entry still copied through
  // memory.
  parts.emplace_back("ppt/media/almost.png", picture.substr(7, ZipWriter::kDirectCopy - 1));
  parts.emplace_back("ppt/media/big.png", picture);
  const std::string source = makeSource(dir, parts);
  int error = 0;
  zip_t* z = zip_open(source.c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(z, nullptr);
  const Fd in(::open(source.c_str(), O_RDONLY));

  const std::string out = dir.file("piece.zip");
  const Fd fd(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  ZipWriter writer(fd.fd);
  const std::string made = "<Types>made here</Types>";
  const std::string madeDeflated = deflated(made);
  EntryHeader first = headerFor("[Content_Types].xml", made, madeDeflated, 8);
  orvanta::zipfile::DosDateTime(1700000000, first.dosDate, first.dosTime);
  // The header's checksum and sizes are written as they are given; the bytes passed in are the
  // deflated form.
  ASSERT_TRUE(writer.addBytes(first, madeDeflated.data()));
  const std::string unicode = "ppt/media/Bild \xC3\xBC.txt";
  EntryHeader marked = headerFor(unicode, "stored", "stored", 0);
  marked.flags = 1u << 11;  // the name is UTF-8
  ASSERT_TRUE(writer.addBytes(marked, "stored"));
  // An entry with zero sizes and no data must still read back as an empty file.
  ASSERT_TRUE(writer.addBytes(headerFor("empty.xml", "", "", 0), ""));
  for (zip_uint64_t i = 0; i < parts.size(); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    ASSERT_EQ(zip_stat_index(z, i, 0, &st), 0);
    EntryHeader h;
    // Renamed on the way, as a slide is.
    h.name = i == 0 ? "ppt/slides/slide1.xml" : st.name;
    // Method, checksum and both sizes are taken over from the source, so the compressed bytes can
    // be copied unchanged.
    h.method = static_cast<std::uint16_t>(st.comp_method);
    h.crc = st.crc;
    h.size = st.size;
    h.compressedSize = st.comp_size;
    h.flags = 1u << 3;  // written by libzip after the data: never so here
    orvanta::zipfile::DosDateTime(st.mtime, h.dosDate, h.dosTime);
    // Reads the entry's compressed bytes from the source descriptor, starting where its local
    // header ends.
    ASSERT_TRUE(writer.addCopy(h, in.fd, dataOffsetOf(in.fd, z, i)));
  }
  // Only finish writes the central directory and end record; before this call the archive cannot
  // be read.
  ASSERT_TRUE(writer.finish());
  zip_discard(z);

  const auto back = readBack(out);
  // The three entries made here come first, followed by the copies in source order.
  ASSERT_EQ(back.size(), 3 + parts.size());
  EXPECT_EQ(back[0], std::make_pair(std::string("[Content_Types].xml"), made));
  EXPECT_EQ(back[1], std::make_pair(unicode, std::string("stored")));
  EXPECT_EQ(back[2], std::make_pair(std::string("empty.xml"), std::string()));
  EXPECT_EQ(back[3], std::make_pair(std::string("ppt/slides/slide1.xml"), parts[0].second));
  for (std::size_t i = 1; i < parts.size(); ++i) {
    EXPECT_EQ(back[3 + i].first, parts[i].first);
    // EXPECT_TRUE is used instead of EXPECT_EQ so that a failure does not print contents that are
    // megabytes long.
    EXPECT_TRUE(back[3 + i].second == parts[i].second) << parts[i].first << " differs";
  }
  // Info-ZIP is a second, independent reader of the same archive.
  EXPECT_EQ(unzipTest(out), 0);

  zip_t* r = zip_open(out.c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(r, nullptr);
  zip_stat_t st;
  zip_stat_init(&st);
  ASSERT_EQ(zip_stat_index(r, 0, 0, &st), 0);
  // Even seconds, in local time, as zip dates are.
  EXPECT_EQ(st.mtime, 1700000000);
  // The last entry is big.png, which went through the direct copy; its method and date must
  // survive that path as well.
  ASSERT_EQ(zip_stat_index(r, 3 + parts.size() - 1, 0, &st), 0);
  EXPECT_EQ(st.comp_method, ZIP_CM_STORE);
  EXPECT_EQ(st.mtime, 1700000000);
  // The flags given are written: a UTF-8 name is read as one, not as CP437.
  EXPECT_STREQ(zip_get_name(r, 1, ZIP_FL_ENC_STRICT), unicode.c_str());
  zip_discard(r);
}

TEST(ZipWriter, theChecksumGivenIsWrittenNeverComputedAgain) {
  TempDir dir;
  const std::string out = dir.file("piece.zip");
  const Fd fd(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  ZipWriter writer(fd.fd);
  EntryHeader good = headerFor("good.bin", "intact", "intact", 0);
  EntryHeader bad = headerFor("bad.bin", "damaged", "damaged", 0);
  // Flipping the lowest bit makes the checksum wrong. The writer must write it as given, so libzip
  // reports this entry as failing when it reads it back.
  bad.crc ^= 1;
  ASSERT_TRUE(writer.addBytes(good, "intact"));
  ASSERT_TRUE(writer.addBytes(bad, "damaged"));
  ASSERT_TRUE(writer.finish());
  const auto back = readBack(out);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].second, "intact");
  // rfind("!", 0) == 0 means the content starts with the error marker set by readBack.
  EXPECT_EQ(back[1].second.rfind("!", 0), 0u) << "a wrong checksum was corrected: " << back[1].second;
}

TEST(ZipWriter, zip64FieldsAppearWhereCountOffsetOrSizeNeedThem) {
  TempDir dir;
  {
    SCOPED_TRACE("more entries than the classic end record counts");
    const std::string out = dir.file("many.zip");
    const Fd fd(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    ZipWriter writer(fd.fd);
    // 70000 is more than 65535, the largest entry count the classic end record's 16-bit field can
    // hold.
    for (int i = 0; i < 70000; ++i) {
      const std::string text = std::to_string(i);
      ASSERT_TRUE(writer.addBytes(headerFor("e/" + text, text, text, 0), text.data()));
    }
    ASSERT_TRUE(writer.finish());
    const auto back = readBack(out, 0);
    ASSERT_EQ(back.size(), 70000u);
    EXPECT_EQ(back[69999], std::make_pair(std::string("e/69999"), std::string("69999")));
    EXPECT_EQ(unzipTest(out), 0);
  }
  {
    SCOPED_TRACE("entries beyond 4 GiB into the file");
    const std::string out = dir.file("far.zip");
    const Fd fd(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    // Everything before is a hole: nothing is written there.
    const std::uint64_t start = (std::uint64_t{1} << 32) + 17;
    // The second argument tells the writer where in the file it begins; it writes nothing before
    // that offset.
    ZipWriter writer(fd.fd, start);
    ASSERT_TRUE(writer.addBytes(headerFor("far.txt", "far away", "far away", 0), "far away"));
    ASSERT_TRUE(writer.finish());
    const auto back = readBack(out);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], std::make_pair(std::string("far.txt"), std::string("far away")));
    EXPECT_EQ(unzipTest(out), 0);
  }
  {
    SCOPED_TRACE("an entry that inflates beyond 4 GiB");
    const std::string out = dir.file("big.zip");
    const Fd fd(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    ZipWriter writer(fd.fd);
    const std::string stored = "not read";
    EntryHeader huge = headerFor("huge.bin", stored, stored, 8);
    // 5 GiB + 3 = 5368709123 bytes, more than 32 bits can hold, so the uncompressed size needs a
    // Zip64 field. The stored bytes are never inflated, only the header is checked.
    huge.size = (std::uint64_t{5} << 30) + 3;
    ASSERT_TRUE(writer.addBytes(huge, stored.data()));
    ASSERT_TRUE(writer.addBytes(headerFor("after.txt", "after", "after", 0), "after"));
    ASSERT_TRUE(writer.finish());
    int error = 0;
    zip_t* z = zip_open(out.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    ASSERT_NE(z, nullptr) << error;
    zip_stat_t st;
    zip_stat_init(&st);
    ASSERT_EQ(zip_stat_index(z, 0, 0, &st), 0);
    EXPECT_EQ(st.size, huge.size);
    EXPECT_EQ(st.comp_size, stored.size());
    zip_discard(z);
    // The entry after the Zip64 one must still be found and read, which shows that the offsets
    // after it are right.
    EXPECT_EQ(readBack(out)[1], std::make_pair(std::string("after.txt"), std::string("after")));
  }
}

TEST(ZipWriter, aFailedWriteOrAShortSourceIsReportedWithItsCause) {
  TempDir dir;
  {
    // Every write to /dev/full fails with ENOSPC.
    const Fd full(::open("/dev/full", O_WRONLY));
    ASSERT_GE(full.fd, 0);
    ZipWriter writer(full.fd);
    EXPECT_TRUE(writer.addBytes(headerFor("a.txt", "a", "a", 0), "a"));  // still in memory
    // The entry is first written out here, so the failure and its errno show up at this call.
    EXPECT_FALSE(writer.finish());
    EXPECT_EQ(writer.fault(), ZipWriter::Fault::Write);
    EXPECT_EQ(writer.error(), ENOSPC);
    EXPECT_FALSE(writer.addBytes(headerFor("b.txt", "b", "b", 0), "b")) << "went on after a failure";
  }
  {
    const std::string source = dir.file("short.bin");
    // The source holds only 5 bytes, fewer than either claimed size.
    const Fd in(::open(source.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644));
    ASSERT_EQ(::write(in.fd, "12345", 5), 5);
    const Fd out(::open(dir.file("out.zip").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    // A claim of 10 takes the copy through memory and kDirectCopy + 1 takes the direct copy; both
    // paths must report the short source.
    for (const std::uint64_t claimed : {std::uint64_t{10}, ZipWriter::kDirectCopy + 1}) {
      // A fresh writer is made for each claim, because a writer that has failed refuses further
      // entries.
      ZipWriter writer(out.fd);
      EntryHeader h = headerFor("x.bin", "", "", 0);
      h.compressedSize = h.size = claimed;
      EXPECT_FALSE(writer.addCopy(h, in.fd, 0)) << claimed;
      EXPECT_EQ(writer.fault(), ZipWriter::Fault::ShortSource) << claimed;
    }
  }
  {
    const Fd out(::open(dir.file("names.zip").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    ZipWriter writer(out.fd);
    // A zip header stores the name length in 16 bits, so a 70000-byte name cannot be written.
    EXPECT_FALSE(writer.addBytes(headerFor(std::string(70000, 'n'), "", "", 0), ""));
    EXPECT_EQ(writer.error(), ENAMETOOLONG);
  }
}

TEST(ZipWriter, dosDatesCoverTheirRangeInLocalTime) {
  std::uint16_t date = 0, time = 0;
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 1;
  t.tm_mday = 29;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 59;
  // -1 lets mktime decide for itself whether daylight saving applies to this local time.
  t.tm_isdst = -1;
  orvanta::zipfile::DosDateTime(std::mktime(&t), date, time);
  // Year minus 1980 in bits 9 and up, month 1–12 in bits 5–8 (tm_mon 1 is February, so 2), and the
  // day in the low bits: 44 << 9 | 2 << 5 | 29 = 22621.
  EXPECT_EQ(date, ((2024 - 1980) << 9) | (2 << 5) | 29);
  // The hour goes in bits 11 and up and the minute in bits 5–10; seconds are stored halved, so 59
  // becomes 29.
  EXPECT_EQ(time, (23 << 11) | (59 << 5) | 29);
  // Before 1980 a zip date cannot say: the earliest it can.
  orvanta::zipfile::DosDateTime(0, date, time);
  EXPECT_EQ(date, (0 << 9) | (1 << 5) | 1);
  EXPECT_EQ(time, 0);
}

}  // namespace
