#include "piece_package.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

#include "error_trap.h"
#include "piece_file.h"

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
    if (a.climbsAboveRoot) return nullptr;  // written anew, as a target within the package
    if (a.pointsToPart()) {
      const opc::PartInfo* t = pkg.find(a.resolved);
      if (!t || t->name != b.target) return nullptr;
    } else if (a.target != b.target) {
      return nullptr;
    }
  }
  return pkg.find(opc::relsPartNameFor(p.source));
}

// The source part whose bytes `bytes` are, when the piece writes a part
// exactly as the source holds it (a slide's relationships under the slide's
// new name, a part rewritten to what it was): its stored entry is then taken
// over as it is, never deflated a second time. nullptr otherwise.
const opc::PartInfo* sameBytesInSource(const opc::Package& pkg, const std::string& sourcePart,
                                       const std::string& bytes) {
  const opc::PartInfo* info = pkg.find(sourcePart);
  if (!info || info->size != bytes.size() || !pkg.intact(*info)) return nullptr;
  // A part of the same length is nearly always the same part: inflating it
  // once costs a fraction of deflating it again.
  return pkg.read(*info, bytes.size()) == bytes ? info : nullptr;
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

}  // namespace

PiecePackage planPiecePackage(PartGraph& graph, const std::vector<PieceRelationship>& packageRels,
                              std::size_t presentationIndex, const std::string& fileName) {
  const opc::Package& pkg = graph.package();
  std::vector<PiecePart>& parts = graph.parts();
  PiecePackage piece;
  piece.fileName = fileName;
  piece.partsTime = pkg.newestEntryTime();
  auto made = [&](std::string entry, std::string bytes) {
    piece.entries.push_back(PieceEntry{std::move(entry), std::move(bytes), 0, {}, 0, 0, 0});
  };
  auto taken = [&](std::string entry, const opc::PartInfo& info) {
    piece.entries.push_back(PieceEntry{std::move(entry), std::nullopt, info.index, info.entryName, info.compMethod,
                                       info.compSize, info.crc});
  };
  made("[Content_Types].xml", contentTypesXml(pkg, parts));
  std::string packageRelsXml = relationshipsXml(packageRels, "");
  if (const opc::PartInfo* same = sameBytesInSource(pkg, opc::relsPartNameFor(""), packageRelsXml)) {
    taken("_rels/.rels", *same);
  } else {
    made("_rels/.rels", std::move(packageRelsXml));
  }
  // Main part first after the package's own parts, then the rest in the
  // order they were reached.
  std::vector<size_t> order;
  order.push_back(presentationIndex);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i != presentationIndex) order.push_back(i);
  }
  for (size_t i : order) {
    PiecePart& p = parts[i];
    // A part that keeps its name keeps the source's own zip entry name.
    std::string entry = p.name.substr(1);
    if (!p.source.empty() && p.name == p.source) entry = pkg.require(p.source).entryName;
    if (p.data) {
      const opc::PartInfo* same = p.source.empty() ? nullptr : sameBytesInSource(pkg, p.source, *p.data);
      if (same) {
        taken(entry, *same);
      } else {
        made(entry, std::move(*p.data));
      }
    } else {
      taken(entry, pkg.require(p.source));
    }
    if (p.rels.empty()) continue;
    const size_t slash = entry.rfind('/');
    std::string relsEntry = (slash == std::string::npos ? std::string() : entry.substr(0, slash + 1)) + "_rels/" +
                            entry.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";
    if (const opc::PartInfo* same = unchangedRelationships(pkg, p)) {
      taken(std::move(relsEntry), *same);
      continue;
    }
    std::string rels = relationshipsXml(p.rels, p.name);
    const opc::PartInfo* same =
        p.source.empty() ? nullptr : sameBytesInSource(pkg, opc::relsPartNameFor(p.source), rels);
    if (same) {
      taken(std::move(relsEntry), *same);
    } else {
      made(std::move(relsEntry), std::move(rels));
    }
  }
  return piece;
}

void writePiecePackage(PiecePackage piece, zip* source) {
  OutputArchive out(piece.fileName);
  out.setWrittenPartsTime(piece.partsTime);
  for (PieceEntry& e : piece.entries) {
    if (e.bytes) {
      out.addBuffer(e.name, std::move(*e.bytes));
      continue;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(source, e.sourceIndex, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        e.sourceName != st.name || !(st.valid & ZIP_STAT_COMP_SIZE) || st.comp_size != e.compressedSize ||
        !(st.valid & ZIP_STAT_CRC) || st.crc != e.crc) {
      throw Failure("The presentation " + piece.fileName + " cannot be written: its source has changed on disk");
    }
    out.addCompressedCopy(e.name, source, e.sourceIndex, e.method);
  }
  out.commit();
}

}  // namespace orvanta::engine
