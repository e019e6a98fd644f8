// consumer DECK: cuts DECK into memory every 2 slides and prints each
// piece's name, slides and size; exit status 1 on a failure.
#include <orvanta/orvanta.h>

#include <iostream>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  orvanta::api::CutOptions options;
  options.request = orvanta::api::Request::Every(2);
  const orvanta::api::CutResult result = orvanta::api::cutToMemory(argv[1], options);
  for (const auto& piece : result.pieces) {
    std::cout << piece.path << " " << piece.slides.size() << " " << piece.bytes.size() << "\n";
  }
  for (const auto& failure : result.failures) {
    std::cout << orvanta::FailureKindName(failure.kind) << ": " << failure.message << "\n";
  }
  std::cout << "version " << orvanta::api::version() << "\n";
  return result.ok() && !result.pieces.empty() ? 0 : 1;
}
