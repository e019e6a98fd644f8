// The presentation formats the engine reads and writes.

#include "package_format.h"

#include <filesystem>

#include "opc_package.h"

namespace orvanta::engine {

namespace {

// Each extension appears once and has its own main content type, so a lookup by either key finds
// at most one entry; the returned pointers stay valid for the whole program.
const PackageFormat kFormats[] = {
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml", false},
    {"pptm", "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml", true},
    {"ppsx", "application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml", false},
    {"ppsm", "application/vnd.ms-powerpoint.slideshow.macroEnabled.main+xml", true},
    {"potx", "application/vnd.openxmlformats-officedocument.presentationml.template.main+xml", false},
    {"potm", "application/vnd.ms-powerpoint.template.macroEnabled.main+xml", true},
};

}  // namespace

const PackageFormat* formatForExtension(const std::string& ext) {
  std::string e = opc::foldCase(ext);
  for (const auto& f : kFormats) {
    if (f.extension == e) return &f;
  }
  return nullptr;
}

const PackageFormat* formatForFileName(const std::string& fileName) {
  const std::string ext = std::filesystem::path(fileName).extension().string();
  // The extension keeps its dot, so "Deck.PPTX" gives ".PPTX" and then "PPTX". A name like ".pptx"
  // has no extension here, because a leading dot belongs to the stem.
  return ext.empty() ? nullptr : formatForExtension(ext.substr(1));
}

const PackageFormat* formatForContentType(const std::string& contentType) {
  for (const auto& f : kFormats) {
    // The match is exact and case-sensitive, unlike the extension lookup, which folds case first.
    if (f.mainContentType == contentType) return &f;
  }
  return nullptr;
}

}  // namespace orvanta::engine
