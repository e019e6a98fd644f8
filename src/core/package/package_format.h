#pragma once
// The presentation formats of Office Open XML.

#include <string>

namespace orvanta::engine {

// Format of a package, chosen by the main part's content type on reading
// and by the file name's extension on writing.
struct PackageFormat {
  std::string extension;        // "pptx"
  std::string mainContentType;  // presentation.main+xml etc.
  bool macroEnabled = false;
};
// Known formats by extension (lower case, no dot); nullptr when unknown.
const PackageFormat* formatForExtension(const std::string& ext);
// The format a file of this name is saved in, by its extension in any
// case; nullptr when the name has none or an unknown one.
const PackageFormat* formatForFileName(const std::string& fileName);
const PackageFormat* formatForContentType(const std::string& contentType);

}  // namespace orvanta::engine
