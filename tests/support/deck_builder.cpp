/*
 * Builds small presentation packages for the tests, and can then damage their zip structure on
 * purpose. writeDeck turns a TestDeck into a map from part name to bytes, filled from fixed
 * templates (theme, master, two layouts, notes master) plus one slide part, and optionally one
 * notes slide, per TestSlide. The deck's extra and removed entries are applied last, and
 * writeRawZip stores the result with [Content_Types].xml first. rewriteLocalHeaders, aliasEntry
 * and rewriteAsZip64 reread such a file as raw bytes and locate the end of central directory
 * record. They then walk the central directory with the little-endian helpers le and putLe and
 * write the whole file back in place.
 */
#include "deck_builder.h"

#include <zip.h>

#include <QBuffer>
#include <QImage>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvanta::testing {

namespace {

// XML declaration put in front of every generated XML part.
const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// Namespace declarations for the a, r and p prefixes, spliced into each PresentationML root
// element right after its tag name, which is why the text starts with a space.
const char* kNs =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
// Base of relationship type URIs; rel appends a short type such as slide or theme to it.
const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Wraps concatenated Relationship elements in a complete relationships part.
std::string rels(const std::string& body) {
  return std::string(kDecl) + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         body + "</Relationships>";
}

// One Relationship element whose type lies under kRelNs; id, type and target are pasted in
// unescaped, so rel("rId1", "theme", "theme/theme1.xml") gives a theme relationship to that
// target.
std::string rel(const std::string& id, const std::string& type, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kRelNs + type + "\" Target=\"" + target + "\"/>";
}

// A complete theme with a color scheme, an Arial font scheme, and three-entry fill, line, effect
// and background fill style lists; the same text serves as both theme1 and theme2.
std::string theme() {
  return std::string(kDecl) +
         "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"T\">"
         "<a:themeElements><a:clrScheme name=\"C\">"
         "<a:dk1><a:srgbClr val=\"000000\"/></a:dk1><a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1>"
         "<a:dk2><a:srgbClr val=\"1F497D\"/></a:dk2><a:lt2><a:srgbClr val=\"EEECE1\"/></a:lt2>"
         "<a:accent1><a:srgbClr val=\"4F81BD\"/></a:accent1><a:accent2><a:srgbClr val=\"C0504D\"/></a:accent2>"
         "<a:accent3><a:srgbClr val=\"9BBB59\"/></a:accent3><a:accent4><a:srgbClr val=\"8064A2\"/></a:accent4>"
         "<a:accent5><a:srgbClr val=\"4BACC6\"/></a:accent5><a:accent6><a:srgbClr val=\"F79646\"/></a:accent6>"
         "<a:hlink><a:srgbClr val=\"0000FF\"/></a:hlink><a:folHlink><a:srgbClr val=\"800080\"/></a:folHlink>"
         "</a:clrScheme><a:fontScheme name=\"F\"><a:majorFont><a:latin typeface=\"Arial\"/><a:ea typeface=\"\"/>"
         "<a:cs typeface=\"\"/></a:majorFont><a:minorFont><a:latin typeface=\"Arial\"/><a:ea typeface=\"\"/>"
         "<a:cs typeface=\"\"/></a:minorFont></a:fontScheme><a:fmtScheme name=\"S\">"
         "<a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
         "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:solidFill><a:schemeClr "
         "val=\"phClr\"/></a:solidFill>"
         "</a:fillStyleLst><a:lnStyleLst><a:ln w=\"9525\"><a:solidFill><a:schemeClr "
         "val=\"phClr\"/></a:solidFill></a:ln>"
         "<a:ln w=\"25400\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln>"
         "<a:ln w=\"38100\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln></a:lnStyleLst>"
         "<a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle>"
         "<a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst>"
         "<a:bgFillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
         "<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:schemeClr val=\"phClr\"/></a:gs><a:gs pos=\"100000\">"
         "<a:schemeClr val=\"phClr\"><a:shade val=\"50000\"/></a:schemeClr></a:gs></a:gsLst><a:lin "
         "ang=\"5400000\"/></a:gradFill>"
         "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:bgFillStyleLst>"
         "</a:fmtScheme></a:themeElements></a:theme>";
}

// Slide master with a title placeholder, a color map and a layout id list whose two entries use
// rId1 and rId2, matching the two layout relationships writeDeck writes for the master. The layout
// ids sit just above the master id 2147483648 written into presentation.xml, so master and layout
// ids stay distinct.
std::string master() {
  return std::string(kDecl) + "<p:sldMaster" + kNs +
         "><p:cSld><p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/></p:bgRef></p:bg>"
         "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>"
         "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title\"/><p:cNvSpPr/><p:nvPr><p:ph "
         "type=\"title\"/></p:nvPr></p:nvSpPr>"
         "<p:spPr><a:xfrm><a:off x=\"457200\" y=\"274638\"/><a:ext cx=\"8229600\" cy=\"1143000\"/></a:xfrm></p:spPr>"
         "<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:endParaRPr lang=\"en-US\"/></a:p></p:txBody></p:sp>"
         "</p:spTree></p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" "
         "accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" "
         "hlink=\"hlink\" folHlink=\"folHlink\"/><p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/>"
         "<p:sldLayoutId id=\"2147483650\" r:id=\"rId2\"/></p:sldLayoutIdLst><p:txStyles><p:titleStyle/><p:bodyStyle/>"
         "<p:otherStyle/></p:txStyles></p:sldMaster>";
}

// Empty layout holding only the group shape root; name becomes the cSld name, and the color map
// follows the master.
std::string layout(const char* name) {
  return std::string(kDecl) + "<p:sldLayout" + kNs + " preserve=\"1\"><p:cSld name=\"" + name +
         "\"><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>"
         "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>";
}

// Slide with a title placeholder holding s.title as one run. An empty background leaves out p:bg
// so the master's background applies, and a hidden slide gets show="0". The title and extraShapes
// are inserted as raw XML, so any markup in them becomes part of the slide.
std::string slideXml(const TestSlide& s) {
  std::string bg = s.background.empty() ? std::string() : "<p:bg>" + s.background + "</p:bg>";
  return std::string(kDecl) + "<p:sld" + kNs + (s.hidden ? " show=\"0\"" : "") + "><p:cSld>" + bg +
         "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>"
         "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title 1\"/><p:cNvSpPr/><p:nvPr><p:ph "
         "type=\"title\"/></p:nvPr></p:nvSpPr>"
         "<p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\"/><a:t>" +
         s.title + "</a:t></a:r></a:p></p:txBody></p:sp>" + s.extraShapes +
         "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
}

// Notes page with one body placeholder (idx 1) carrying fixed text; which slide it belongs to is
// stated only by the notes slide's relationships that writeDeck writes.
std::string notesXml(int) {
  return std::string(kDecl) + "<p:notes" + kNs +
         "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/>"
         "<p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/><p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Notes\"/>"
         "<p:cNvSpPr/><p:nvPr><p:ph type=\"body\" idx=\"1\"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/>"
         "<a:p><a:r><a:t>Speaker notes</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:notes>";
}

// Notes master with an empty shape tree and the same color map as the slide master.
std::string notesMasterXml() {
  return std::string(kDecl) + "<p:notesMaster" + kNs +
         "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/>"
         "<p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/></p:spTree></p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" "
         "bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" "
         "accent5=\"accent5\" accent6=\"accent6\" hlink=\"hlink\" folHlink=\"folHlink\"/></p:notesMaster>";
}

// Encodes img into memory in the named Qt image format and returns the bytes; if QImage::save
// fails the buffer stays empty and so does the result.
std::string imageBytes(const QImage& img, const char* format) {
  QByteArray ba;
  QBuffer buf(&ba);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format);
  return std::string(ba.constData(), static_cast<size_t>(ba.size()));
}

}  // namespace

// QColor::fromRgb ignores any alpha in rgb and reads it as 0xRRGGBB, so the default 0xFF0000 fills
// every pixel with red.
std::string smallPng(std::uint32_t rgb, int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(QColor::fromRgb(rgb));
  return imageBytes(img, "PNG");
}

// Each pixel takes red from its column, green from its row and a fixed blue of 128; for the
// default 40x30 the last column has red 39*255/40 = 248 and the last row green 29*255/30 = 246
// after integer division.
std::string smallJpeg(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
  }
  return imageBytes(img, "JPEG");
}

// Reads a whole file as binary bytes; a path that cannot be opened yields an empty string rather
// than an exception.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes the entries in vector order under their exact names (ZIP_FL_ENC_RAW stores them as
// given), replacing any file at path. Each entry's bytes are copied into a malloc'd buffer that
// libzip takes over (freep 1), so the caller's strings need not outlive zip_close. Throws
// runtime_error if the archive cannot be created, an entry cannot be added (a duplicate name makes
// zip_file_add fail) or closing fails.
void writeRawZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("cannot create " + path);
  for (const auto& [name, bytes] : entries) {
    zip_source_t* src;
    if (bytes.empty()) {  // libzip 1.7 never frees a zero-length buffer it owns
      src = zip_source_buffer(z, nullptr, 0, 0);
    } else {
      void* buf = std::malloc(bytes.size());
      std::memcpy(buf, bytes.data(), bytes.size());
      src = zip_source_buffer(z, buf, bytes.size(), 1);
    }
    // When zip_file_add fails the source still belongs to the caller, so it is freed here, and
    // zip_discard drops the archive without writing anything.
    if (zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_RAW) < 0) {
      zip_source_free(src);
      zip_discard(z);
      throw std::runtime_error("cannot add " + name);
    }
  }
  // libzip writes the archive only at zip_close, so write errors surface here.
  if (zip_close(z) != 0) throw std::runtime_error("cannot write " + path);
}

namespace {

// Reads an unsigned little-endian integer of 1 to 4 bytes at offset at, starting from its highest
// byte: the bytes 0x34, 0x12 read with bytes 2 give 0x1234. string::at throws out_of_range past
// the end, turning a truncated directory into an exception.
std::uint32_t le(const std::string& b, size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b.at(at + static_cast<size_t>(i)));
  return v;
}

// Writes the low bytes of v little-endian over existing bytes, so 0x1234 with bytes 2 becomes 0x34
// then 0x12; the string must already be long enough.
void putLe(std::string& b, size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.at(at + static_cast<size_t>(i)) = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

// Rebuilds the archive entry by entry in central directory order. Each entry's local header fields
// are read into a LocalHeader (the size taken from the central record), change alters it, and the
// new values go into a copy of the fixed local header, with crc and size also written to the
// central record. Entries are packed one after another from offset 0, so a longer or shorter extra
// field shifts all later data; each central record's local offset and the end record's directory
// size and start are set to match.
void rewriteLocalHeaders(const std::string& path, const std::function<void(LocalHeader&)>& change) {
  const std::string in = readFile(path);
  // Searching from the end takes the last end of central directory signature in the file.
  const size_t eocd = in.rfind(std::string("PK\x05\x06", 4));
  if (eocd == std::string::npos) throw std::runtime_error("no end of central directory in " + path);
  // Entry count from offset 10 of the end record and directory start from offset 16; records are
  // read from there without checking their signatures.
  const std::uint32_t count = le(in, eocd + 10, 2);
  size_t at = le(in, eocd + 16, 4);
  std::string data, central;
  for (std::uint32_t i = 0; i < count; ++i) {
    // A central record is 46 fixed bytes followed by file name, extra field and comment, whose
    // lengths sit at offsets 28, 30 and 32.
    const size_t recordSize = 46 + le(in, at + 28, 2) + le(in, at + 30, 2) + le(in, at + 32, 2);
    std::string record = in.substr(at, recordSize);
    at += recordSize;
    // Offset 42 of the central record gives where this entry's local header starts in the old
    // file.
    const size_t local = le(record, 42, 4);
    const size_t nameLen = le(in, local + 26, 2), extraLen = le(in, local + 28, 2);
    // Flag bit 3 (value 8) means crc and sizes follow the data in a descriptor, which the copy
    // below would not carry over, so such archives are rejected.
    if (le(in, local + 6, 2) & 8) throw std::runtime_error("data descriptors are not supported");
    LocalHeader h;
    h.name = in.substr(local + 30, nameLen);
    h.versionNeeded = static_cast<std::uint16_t>(le(in, local + 4, 2));
    h.time = static_cast<std::uint16_t>(le(in, local + 10, 2));
    h.date = static_cast<std::uint16_t>(le(in, local + 12, 2));
    h.extra = in.substr(local + 30 + nameLen, extraLen);
    h.crc = le(in, local + 14, 4);
    // The size comes from offset 24 of the central record, the uncompressed size, not from the
    // local header.
    h.size = le(record, 24, 4);
    change(h);
    // Only the fixed 30 bytes of the old local header are reused; name and extra field are
    // appended from h below.
    std::string header = in.substr(local, 30);
    putLe(header, 4, h.versionNeeded, 2);
    putLe(header, 10, h.time, 2);
    putLe(header, 12, h.date, 2);
    putLe(header, 14, h.crc, 4);
    putLe(header, 22, h.size, 4);
    putLe(record, 24, h.size, 4);
    // The local extra length follows h.extra, while the central record keeps its own extra field
    // unchanged.
    putLe(header, 28, static_cast<std::uint32_t>(h.extra.size()), 2);
    putLe(record, 16, h.crc, 4);
    // The new local offset is the length of data written so far, since entries are packed from
    // offset 0.
    putLe(record, 42, static_cast<std::uint32_t>(data.size()), 4);
    // The stored bytes are copied by the compressed size at offset 20 of the central record, a
    // field change cannot touch.
    data += header + h.name + h.extra + in.substr(local + 30 + nameLen + extraLen, le(record, 20, 4));
    central += record;
  }
  // The end record is copied with its comment; only directory size (offset 12) and start (offset
  // 16) change, and the entry counts stay.
  std::string end = in.substr(eocd);
  putLe(end, 12, static_cast<std::uint32_t>(central.size()), 4);
  putLe(end, 16, static_cast<std::uint32_t>(data.size()), 4);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data << central << end;
}

// Appends to the central directory a copy of the first record named existing, renamed to alias and
// with empty extra field and comment, so it keeps that entry's local header offset, sizes, crc and
// method. Everything before the end record stays byte for byte in place. Throws runtime_error if
// no record has that name.
void aliasEntry(const std::string& path, const std::string& existing, const std::string& alias) {
  std::string in = readFile(path);
  const size_t eocd = in.rfind(std::string("PK\x05\x06", 4));
  if (eocd == std::string::npos) throw std::runtime_error("no end of central directory in " + path);
  const std::uint32_t count = le(in, eocd + 10, 2);
  const size_t start = le(in, eocd + 16, 4);
  size_t at = start;
  std::string copy;
  // The loop stops after the first match because copy is then no longer empty.
  for (std::uint32_t i = 0; i < count && copy.empty(); ++i) {
    const size_t nameLen = le(in, at + 28, 2);
    const size_t recordSize = 46 + nameLen + le(in, at + 30, 2) + le(in, at + 32, 2);
    // An exact byte comparison of the stored name, so case and separators must match.
    if (in.compare(at + 46, nameLen, existing) == 0) {
      copy = in.substr(at, 46) + alias;  // no extra field, no comment
      putLe(copy, 28, static_cast<std::uint32_t>(alias.size()), 2);
      putLe(copy, 30, 0, 2);
      putLe(copy, 32, 0, 2);
    }
    at += recordSize;
  }
  if (copy.empty()) throw std::runtime_error("no entry " + existing + " in " + path);
  std::string end = in.substr(eocd);
  // Both entry counts, on this disk and in total, rise by one; a 12-entry zip then lists 13
  // records, two of which name the same stored bytes.
  putLe(end, 8, count + 1, 2);
  putLe(end, 10, count + 1, 2);
  // The directory still starts at start, so its new size is the old span from start up to the end
  // record plus the added record; the start offset at 16 is left as is.
  putLe(end, 12, static_cast<std::uint32_t>(eocd - start + copy.size()), 4);
  // The added record lands right after the old directory and before the end record.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << in.substr(0, eocd) << copy << end;
}

// Keeps every byte before the central directory, then rewrites each central record so that
// compressed size, uncompressed size and local offset read 0xFFFFFFFF and their real values move
// into a Zip64 extra field appended after any existing extra field. A Zip64 end record and its
// locator are placed between the directory and the classic end record. The classic end record gets
// saturated counts, size and offset, so readers must follow the locator.
void rewriteAsZip64(const std::string& path) {
  const std::string in = readFile(path);
  const size_t eocd = in.rfind(std::string("PK\x05\x06", 4));
  if (eocd == std::string::npos) throw std::runtime_error("no end of central directory in " + path);
  const std::uint32_t count = le(in, eocd + 10, 2);
  const size_t start = le(in, eocd + 16, 4);
  // Encodes a 64-bit value as 8 little-endian bytes.
  auto le64 = [](std::uint64_t v) {
    std::string b(8, '\0');
    for (int i = 0; i < 8; ++i) b[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
  };
  std::string central;
  size_t at = start;
  for (std::uint32_t i = 0; i < count; ++i) {
    const size_t nameLen = le(in, at + 28, 2), extraLen = le(in, at + 30, 2), commentLen = le(in, at + 32, 2);
    std::string record = in.substr(at, 46);
    // Zip64 extra field: header id 1 and data size 24, then uncompressed size, compressed size and
    // local header offset as 8-byte values, the order the Zip64 format requires when all three are
    // escaped.
    const std::string zip64 = std::string("\x01\x00\x18\x00", 4) + le64(le(in, at + 24, 4)) + le64(le(in, at + 20, 4)) +
                              le64(le(in, at + 42, 4));
    putLe(record, 20, 0xFFFFFFFF, 4);
    putLe(record, 24, 0xFFFFFFFF, 4);
    putLe(record, 42, 0xFFFFFFFF, 4);
    // The extra length grows by that field's 28 bytes, 4 of header plus 24 of data.
    putLe(record, 30, static_cast<std::uint32_t>(extraLen + zip64.size()), 2);
    central += record + in.substr(at + 46, nameLen) + in.substr(at + 46 + nameLen, extraLen) + zip64 +
               in.substr(at + 46 + nameLen + extraLen, commentLen);
    at += 46 + nameLen + extraLen + commentLen;
  }
  // The Zip64 end record begins right after the rewritten directory, and the locator records this
  // offset.
  const std::uint64_t endOffset = start + central.size();
  // Zip64 end record: signature, size of the rest of the record (44, excluding its first 12
  // bytes), version made by and version needed, two zero disk numbers, entry counts on this disk
  // and in total, directory size and directory start.
  std::string end64 = std::string("PK\x06\x06", 4) + le64(44) + std::string("\x2D\x00\x2D\x00", 4) +
                      std::string(8, '\0') + le64(count) + le64(count) + le64(central.size()) + le64(start);
  // Zip64 end locator: signature, disk holding the Zip64 end record (0), that record's offset, and
  // a total of one disk.
  std::string locator =
      std::string("PK\x06\x07", 4) + std::string(4, '\0') + le64(endOffset) + std::string("\x01\x00\x00\x00", 4);
  std::string end = in.substr(eocd);
  // These saturated values send readers to the Zip64 end record for the real counts, size and
  // offset.
  putLe(end, 8, 0xFFFF, 2);
  putLe(end, 10, 0xFFFF, 2);
  putLe(end, 12, 0xFFFFFFFF, 4);
  putLe(end, 16, 0xFFFFFFFF, 4);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << in.substr(0, start) << central << end64 << locator << end;
}

// Slides are titled "Slide 1" to "Slide n", visible, without notes, background or extras, and have
// id 0 so that writeDeck numbers them 256, 257, ...; n of 0 or less gives an empty deck.
TestDeck plainDeck(int n) {
  TestDeck d;
  for (int i = 1; i <= n; ++i) d.slides.push_back(TestSlide{"Slide " + std::to_string(i), {}, {}, {}, false, false, 0});
  return d;
}

// Wraps the sections in a p:extLst with one p:ext holding a p14:sectionLst, text meant for
// TestDeck::presentationExtra. Section ids are only the running position in braces, {1}, {2}, ...,
// unique within one list.
std::string sectionListXml(const std::vector<TestSection>& sections) {
  std::string x =
      "<p:extLst><p:ext uri=\"{521415D9-36F7-43E2-AB2F-B90AF26B5E84}\"><p14:sectionLst "
      "xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\">";
  int n = 0;
  for (const TestSection& section : sections) {
    x += "<p14:section name=\"" + section.name + "\" id=\"{" + std::to_string(++n) + "}\">";
    // A section without slides gets an empty sldIdLst, which checkPackage reports as an empty
    // section.
    if (section.slideIds.empty()) {
      x += "<p14:sldIdLst/>";
    } else {
      x += "<p14:sldIdLst>";
      for (std::uint32_t id : section.slideIds) x += "<p14:sldId id=\"" + std::to_string(id) + "\"/>";
      x += "</p14:sldIdLst>";
    }
    x += "</p14:section>";
  }
  return x + "</p14:sectionLst></p:ext></p:extLst>";
}

// Builds every part into a map keyed by zip entry name: content types, package and presentation
// relationships, core and extended properties, the presentation part, one master with two layouts,
// two themes and a notes master. Each slide adds a slide part with its relationships and possibly
// a notes slide. Relationship ids are fixed per kind: rIdS<n> for slide n in the presentation
// relationships, and rIdN for a slide's notes.
void writeDeck(const TestDeck& deck, const std::string& path) {
  std::map<std::string, std::string> e;
  std::string ct =
      std::string(kDecl) +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Default Extension=\"png\" ContentType=\"image/png\"/>"
      "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
      "<Override PartName=\"/ppt/presentation.xml\" ContentType=\"" +
      deck.mainContentType +
      "\"/>"
      "<Override PartName=\"/ppt/slideMasters/slideMaster1.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml\"/>"
      "<Override PartName=\"/ppt/slideLayouts/slideLayout1.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml\"/>"
      "<Override PartName=\"/ppt/slideLayouts/slideLayout2.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml\"/>"
      "<Override PartName=\"/ppt/theme/theme1.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>"
      "<Override PartName=\"/ppt/notesMasters/notesMaster1.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.notesMaster+xml\"/>"
      "<Override PartName=\"/ppt/theme/theme2.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>"
      "<Override PartName=\"/docProps/app.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
      "<Override PartName=\"/docProps/core.xml\" "
      "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>";
  std::string presRels = rel("rId1", "slideMaster", "slideMasters/slideMaster1.xml") +
                         rel("rId2", "theme", "theme/theme1.xml") +
                         rel("rId3", "notesMaster", "notesMasters/notesMaster1.xml");
  std::string sldIds;
  // Slide n is stored as slide<n>.xml with n counting from 1 in deck order, the naming
  // checkPackage expects.
  for (size_t i = 0; i < deck.slides.size(); ++i) {
    const TestSlide& s = deck.slides[i];
    std::string n = std::to_string(i + 1);
    ct += "<Override PartName=\"/ppt/slides/slide" + n +
          ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slide+xml\"/>";
    e["ppt/slides/slide" + n + ".xml"] = slideXml(s);
    // Layouts alternate by position: the first, third, ... slides use slideLayout1 (Title), the
    // second, fourth, ... use slideLayout2 (Blank).
    std::string srels =
        rel("rId1", "slideLayout", "../slideLayouts/slideLayout" + std::string(i % 2 ? "2" : "1") + ".xml");
    if (s.notes) {
      ct += "<Override PartName=\"/ppt/notesSlides/notesSlide" + n +
            ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml\"/>";
      e["ppt/notesSlides/notesSlide" + n + ".xml"] = notesXml(static_cast<int>(i));
      // The notes slide relates to the notes master and back to its own slide, both of which
      // checkPackage requires.
      e["ppt/notesSlides/_rels/notesSlide" + n + ".xml.rels"] =
          rels(rel("rId1", "notesMaster", "../notesMasters/notesMaster1.xml") +
               rel("rId2", "slide", "../slides/slide" + n + ".xml"));
      srels += rel("rIdN", "notesSlide", "../notesSlides/notesSlide" + n + ".xml");
    }
    // extraRels follow the layout and notes relationships, so their ids must not reuse rId1 or
    // rIdN.
    e["ppt/slides/_rels/slide" + n + ".xml.rels"] = rels(srels + s.extraRels);
    presRels += rel("rIdS" + n, "slide", "slides/slide" + n + ".xml");
    // A slide's id is TestSlide::id, or 256 plus its zero-based index when that is 0, so
    // plainDeck's third slide gets 258.
    sldIds += "<p:sldId id=\"" + std::to_string(s.id ? s.id : 256 + i) + "\" r:id=\"rIdS" + n + "\"/>";
  }
  // Extra content types go after every generated override, just before the closing tag.
  ct += deck.extraContentTypes + "</Types>";
  e["[Content_Types].xml"] = ct;
  e["_rels/.rels"] = rels(std::string("<Relationship Id=\"rId1\" Type=\"") + kRelNs +
                          "officeDocument\" Target=\"ppt/presentation.xml\"/>"
                          "<Relationship Id=\"rId2\" "
                          "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
                          "core-properties\" Target=\"docProps/core.xml\"/>"
                          "<Relationship Id=\"rId3\" Type=\"" +
                          kRelNs + "extended-properties\" Target=\"docProps/app.xml\"/>");
  e["docProps/core.xml"] =
      std::string(kDecl) +
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Test "
      "deck</dc:title><dc:creator>Tester</dc:creator></cp:coreProperties>";
  // The Slides count follows the deck, while Notes and HiddenSlides are always written as 0, even
  // for slides with notes or hidden slides.
  e["docProps/app.xml"] =
      std::string(kDecl) +
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
      "<Slides>" +
      std::to_string(deck.slides.size()) +
      "</Slides><Notes>0</Notes><HiddenSlides>0</HiddenSlides>"
      "<TitlesOfParts/></Properties>";
  // The presentation part lists its children in schema order with presentationExtra after notesSz;
  // the notes size is fixed while the slide size comes from deck.cx and deck.cy.
  e["ppt/presentation.xml"] = std::string(kDecl) + "<p:presentation" + kNs +
                              "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst>"
                              "<p:notesMasterIdLst><p:notesMasterId r:id=\"rId3\"/></p:notesMasterIdLst>"
                              "<p:sldIdLst>" +
                              sldIds + "</p:sldIdLst><p:sldSz cx=\"" + std::to_string(deck.cx) + "\" cy=\"" +
                              std::to_string(deck.cy) + "\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/>" +
                              deck.presentationExtra + "</p:presentation>";
  e["ppt/_rels/presentation.xml.rels"] = rels(presRels + deck.presentationRelsExtra);
  e["ppt/slideMasters/slideMaster1.xml"] = master();
  e["ppt/slideMasters/_rels/slideMaster1.xml.rels"] = rels(
      rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") +
      rel("rId2", "slideLayout", "../slideLayouts/slideLayout2.xml") + rel("rId3", "theme", "../theme/theme1.xml"));
  e["ppt/slideLayouts/slideLayout1.xml"] = layout("Title");
  e["ppt/slideLayouts/slideLayout2.xml"] = layout("Blank");
  e["ppt/slideLayouts/_rels/slideLayout1.xml.rels"] =
      rels(rel("rId1", "slideMaster", "../slideMasters/slideMaster1.xml"));
  e["ppt/slideLayouts/_rels/slideLayout2.xml.rels"] =
      rels(rel("rId1", "slideMaster", "../slideMasters/slideMaster1.xml"));
  e["ppt/theme/theme1.xml"] = theme();
  e["ppt/theme/theme2.xml"] = theme();
  e["ppt/notesMasters/notesMaster1.xml"] = notesMasterXml();
  e["ppt/notesMasters/_rels/notesMaster1.xml.rels"] = rels(rel("rId1", "theme", "../theme/theme2.xml"));
  // Extra entries overwrite generated parts of the same name and removals run after them, so a
  // name in both lists ends up absent.
  for (const auto& [name, bytes] : deck.extraEntries) e[name] = bytes;
  for (const auto& name : deck.removeEntries) e.erase(name);

  // The zip gets [Content_Types].xml as its first entry and the rest in the map's name order. If
  // removeEntries named [Content_Types].xml, operator[] here recreates it empty, and it is written
  // as a zero-length entry.
  std::vector<std::pair<std::string, std::string>> ordered;
  ordered.emplace_back("[Content_Types].xml", e["[Content_Types].xml"]);
  for (auto& [name, bytes] : e) {
    if (name != "[Content_Types].xml") ordered.emplace_back(name, bytes);
  }
  writeRawZip(path, ordered);
}

}  // namespace orvanta::testing
