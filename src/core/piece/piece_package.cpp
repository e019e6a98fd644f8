#include "piece_package.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

#include "error_trap.h"
#include "piece_file.h"

namespace orvanta::engine {

namespace {

constexpr const char* kRelsContentType = "application/vnd.openxmlformats-package.relationships+xml";

std::string_view folderOf(const std::string& part) { return std::string_view(part).substr(0, part.rfind('/') + 1); }

// The source's own relationships part when the relationships written for
// `partName` (under its name in the piece) come out as the source's: the
// same ids, types and modes in the same order, and every target naming from
// the new name the part the piece has under it. A slide that only changes
// its number keeps its folder, so its relative targets still hold. Compared
// as relationships, never as text: the source's line ends and quoting are
// its own. nullptr when they have to be written anew.
const opc::PartInfo* unchangedRelationships(const opc::Package& pkg, const std::string& sourcePart,
                                            const std::string& partName, const std::vector<PieceRelationship>& rels) {
  const auto& src = pkg.relationships(sourcePart);
  if (src.size() != rels.size()) return nullptr;
  // In the source's own folder a target resolves as it did in the source.
  const bool sameFolder = folderOf(sourcePart) == folderOf(partName);
  for (size_t i = 0; i < src.size(); ++i) {
    const opc::Relationship& a = src[i];
    const PieceRelationship& b = rels[i];
    if (a.id != b.id || a.type != b.type || a.external != b.external || a.fragmentOnly != b.verbatim) return nullptr;
    if (a.climbsAboveRoot) return nullptr;  // written anew, as a target within the package
    if (!a.pointsToPart()) {
      if (a.target != b.target) return nullptr;
      continue;
    }
    if (a.target.find('#') != std::string::npos) return nullptr;
    if (sameFolder) {
      if (a.resolved.empty() || !opc::equalsFolded(a.resolved, b.target)) return nullptr;
      continue;
    }
    try {
      if (!opc::equalsFolded(opc::resolveTarget(partName, a.target), b.target)) return nullptr;
    } catch (const Failure&) {
      return nullptr;
    }
  }
  const opc::PartInfo* info = pkg.find(opc::relsPartNameFor(sourcePart));
  return info && pkg.intact(*info) ? info : nullptr;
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
    x += "<Default Extension=\"";
    appendXmlText(x, ext);
    x += "\" ContentType=\"";
    appendXmlText(x, ct);
    x += "\"/>";
  }
  for (const auto& p : parts) {
    std::string ext = opc::extensionOf(p.name);
    auto d = defaults.find(ext);
    if (d != defaults.end() && d->second == p.contentType) continue;
    x += "<Override PartName=\"";
    appendXmlText(x, encodeTarget(p.name));
    x += "\" ContentType=\"";
    appendXmlText(x, p.contentType);
    x += "\"/>";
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
    piece.entries.push_back(PieceEntry{std::move(entry), std::move(bytes), nullptr});
  };
  auto taken = [&](std::string entry, const opc::PartInfo& info) {
    piece.entries.push_back(PieceEntry{std::move(entry), std::nullopt, &info});
  };
  made("[Content_Types].xml", contentTypesXml(pkg, parts));
  if (const opc::PartInfo* same = unchangedRelationships(pkg, "", "", packageRels)) {
    taken("_rels/.rels", *same);
  } else {
    made("_rels/.rels", relationshipsXml(packageRels, ""));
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
    const opc::PartInfo* same =
        p.source.empty() || !p.droppedRelIds.empty() ? nullptr : unchangedRelationships(pkg, p.source, p.name, p.rels);
    if (same) {
      taken(std::move(relsEntry), *same);
    } else {
      made(std::move(relsEntry), relationshipsXml(p.rels, p.name));
    }
  }
  return piece;
}

void writePiecePackage(PiecePackage piece, const opc::Package& source) {
  OutputArchive out(piece.fileName);
  out.setWrittenPartsTime(piece.partsTime);
  // A source written over in place may hold other bytes where its directory
  // said the entries were.
  if (!source.unchangedOnDisk()) {
    throw Failure(FailureKind::CannotWrite,
                  "The presentation " + piece.fileName + " cannot be written: its source has changed on disk");
  }
  for (PieceEntry& e : piece.entries) {
    if (e.bytes) {
      out.addBuffer(e.name, std::move(*e.bytes));
    } else {
      out.addCompressedCopy(e.name, *e.source, source.fd());
    }
  }
  out.commit();
}

}  // namespace orvanta::engine
