#!/usr/bin/env bash
# Installs what is missing, builds everything twice (plain, and with
# AddressSanitizer + UndefinedBehaviorSanitizer) and runs every test in both;
# then runs the tests of the cutter, whose pieces are written on threads of
# their own, under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
# LibreOffice converts 97-2003 and OpenDocument decks. It is large and only
# those decks need it, so setup.sh leaves it out; the tests install it to
# cover that path (they are skipped, saying why, where it is missing).
# python3-uno lets LibreOffice write each piece in the deck's own format
# from the deck it loaded.
if ! command -v soffice >/dev/null 2>&1 || ! dpkg-query -W -f='${Status}' python3-uno 2>/dev/null | grep -q "install ok installed"; then
  scripts/setup.sh libreoffice-impress python3-uno ||
    echo "LibreOffice could not be installed: the tests that need it will be skipped"
fi
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DORVANTA_SANITIZE=ON -DORVANTA_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ctest --output-on-failure -j"$jobs")

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DORVANTA_SANITIZE_THREADS=ON -DORVANTA_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-tsan -j"$jobs" --target test_cutter test_cut_faults test_corpus
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"
(cd build-tsan && ctest --output-on-failure -j"$jobs" -R "^(Cutter|CutFaults|HostNotices|PieceWriter|PieceArithmetic|PieceWriting|Corpus)")
echo "All tests passed (plain and sanitized builds, and the cutter under ThreadSanitizer)."
