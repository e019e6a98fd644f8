#!/usr/bin/env bash
# Configures a Release build in build-bench, builds orvanta-bench (with
# orvanta-deckgen and orvanta-split, which it runs) and the folder-walk
# and window benchmarks, and runs them; then the cut of a 97-2003 deck against
# LibreOffice's own conversion of it (bench/bench_legacy.sh, where LibreOffice
# is installed), and batches of small and large decks at the default -j
# against -j 1 (bench/bench_batch.sh). Arguments go to orvanta-bench, e.g.
# scripts/bench.sh --slides 200 --repeats 3; its growth decks of 1,000, 10,000
# and 100,000 slides (some 7 GB of pieces at a time in the temporary folder,
# a quarter of an hour) are left out with --growth none.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build-bench"
jobs="${JOBS:-$(nproc)}"

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DORVANTA_BUILD_BENCHMARKS=ON -DORVANTA_BUILD_TESTS=OFF -DORVANTA_BUILD_FUZZERS=OFF >/dev/null
cmake --build "$build" --target orvanta-bench orvanta-bench-walk orvanta-bench-window -j "$jobs"
"$build/orvanta-bench" --growth 1000,10000,100000 "$@"
echo
"$build/orvanta-bench-walk"
echo
"$build/orvanta-bench-window"
echo
"$here/bench/bench_legacy.sh" "$build/orvanta-split"
echo
"$here/bench/bench_batch.sh" "$build/orvanta-split"
