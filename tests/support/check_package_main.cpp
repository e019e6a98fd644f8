// orvanta-check-package: the validity checks of the test suite, for any
// presentation files given on the command line (a developer's tool).

#include <iostream>

#include "package_checks.h"

int main(int argc, char** argv) {
  int bad = 0;
  for (int i = 1; i < argc; ++i) {
    const auto problems = orvanta::testing::checkPackage(argv[i]);
    std::cout << argv[i] << ": " << (problems.empty() ? "valid" : "PROBLEMS") << "\n";
    for (const auto& p : problems) std::cout << "  " << p << "\n";
    bad += !problems.empty();
  }
  return bad == 0 ? 0 : 1;
}
