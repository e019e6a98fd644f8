#pragma once
// Checks of a written presentation package against the rules that make an
// office suite open it without a repair prompt, and a part-by-part
// comparison of a piece's slides with their source slides.

#include <string>
#include <vector>

namespace orvanta::testing {

// Every problem found, as readable sentences; empty when the package is valid.
std::vector<std::string> checkPackage(const std::string& path);

// Compares slide `pieceIndex` (1-based) of the piece with slide
// `sourceIndex` of the source: the slide's XML, and every part reachable
// from it (layout, master, theme, pictures, charts ...) byte for byte, with
// relationship ids kept. Hyperlinks to slides outside the piece may be gone.
std::vector<std::string> compareSlide(const std::string& sourcePath, int sourceIndex, const std::string& piecePath,
                                      int pieceIndex);

struct PackageSummary {
  int slides = 0;
  std::string slideSize;  // "cx x cy"
  std::string notesSize;
  std::string mainContentType;
  bool hasVba = false;
  int masters = 0;
  std::vector<std::string> partNames;
};
PackageSummary summarize(const std::string& path);

// One entry of a zip: its name, compression method and bytes as stored.
struct ZipEntry {
  std::string name;
  int method = 0;
  std::string stored;
  bool operator==(const ZipEntry&) const = default;
};
// The entries of a zip in their order. Two pieces with the same entries are
// the same piece but for the times the zip gives its entries.
std::vector<ZipEntry> zipEntries(const std::string& path);

}  // namespace orvanta::testing
