#!/usr/bin/env bash
# A batch of decks cut by one orvanta-split at the default -j against the
# same batch at -j 1, measured in the same run and interleaved: 300 small
# decks (where starting work per deck is what could cost) and a few large
# ones (where cutting on several cores should pay). Prints both medians and
# the ratio default / -j 1 of each batch.
#
# Usage: bench/bench_batch.sh ORVANTA_SPLIT [SMALL_DECK] [LARGE_DECK] [REPEATS]
# The decks default to tbl-cell.pptx (3 slides, 28 KB) and cht-chart-type.pptx
# (1.4 MB) of the shared corpus; the large batch is 8 copies, cut every 1.
set -euo pipefail

split="${1:?usage: bench_batch.sh ORVANTA_SPLIT [SMALL_DECK] [LARGE_DECK] [REPEATS]}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
corpus="${ORVANTA_CORPUS_DIR:-$here/../shared/corpus}"
small="${2:-$corpus/pptxlib/tbl-cell.pptx}"
large="${3:-$corpus/pptxlib/cht-chart-type.pptx}"
repeats="${4:-5}"
for deck in "$small" "$large"; do
  [ -f "$deck" ] || { echo "bench_batch: no deck at $deck" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/small" "$work/large"
for ((i = 1; i <= 300; i++)); do cp "$small" "$work/small/Small$i.pptx"; done
for ((i = 1; i <= 8; i++)); do cp "$large" "$work/large/Large$i.pptx"; done

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

# cut BATCH EVERY JOBS...: appends the seconds one run took to BATCH-JOBS.times
cut() {
  local batch="$1" every="$2"
  shift 2
  rm -rf "$work/out"
  mkdir "$work/out"
  local t0 t1
  t0=$(now)
  "$split" "$@" --quiet --every "$every" --out "$work/out" "$work/$batch"/*.pptx >"$work/cut.log" 2>&1 || {
    cat "$work/cut.log" >&2
    exit 1
  }
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}' >>"$work/$batch-${*:-default}.times"
}

for ((i = 1; i <= repeats; i++)); do
  cut small 1 -j 1
  cut small 1
  cut large 1 -j 1
  cut large 1
done

for batch in small large; do
  one=$(median <"$work/$batch--j 1.times")
  default=$(median <"$work/$batch-default.times")
  awk -v b="$batch" -v o="$one" -v d="$default" -v n="$(nproc)" 'BEGIN {
    printf "%s batch: -j 1 %.3f s, default -j (%d cores) %.3f s, ratio default / -j 1 = %.2f\n", b, o, n, d, d / o
  }'
done
