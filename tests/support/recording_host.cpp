/*
 * Filesystem helpers for tests: a sorted listing of a folder, and TempDir, a unique folder made by
 * mkdtemp and removed with its contents on destruction.
 */
#include "recording_host.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace orvanta::testing {

std::vector<std::string> sortedNamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-test-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place in pattern's buffer, so pattern ends up naming the
  // created folder.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps the destructor from throwing if removal fails.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace orvanta::testing
