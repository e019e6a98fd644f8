#!/usr/bin/env bash
# The cut of a PowerPoint 97-2003 deck against LibreOffice's own plain
# conversion of the same deck to .pptx, measured in the same run and
# interleaved: the whole cut (LibreOffice there and back, our engine in
# between) costs about two conversions, and this shows how close it comes.
#
# Usage: bench/bench_legacy.sh ORVANTA_SPLIT [DECK.ppt] [REPEATS]
# The deck defaults to 37625.ppt of the shared corpus (29 slides, 1.1 MB).
# Both sides start LibreOffice with a fresh private profile each time, as
# the cutter does.
set -euo pipefail

split="${1:?usage: bench_legacy.sh ORVANTA_SPLIT [DECK.ppt] [REPEATS]}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deck="${2:-${ORVANTA_CORPUS_DIR:-$here/../shared/corpus}/legacy/37625.ppt}"
repeats="${3:-3}"

if ! command -v soffice >/dev/null 2>&1; then
  echo "bench_legacy: LibreOffice (soffice) is not installed; skipped (sudo apt-get install libreoffice-impress)"
  exit 0
fi
[ -f "$deck" ] || { echo "bench_legacy: no deck at $deck" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

: >"$work/cut.times"
: >"$work/plain.times"
for ((i = 1; i <= repeats; i++)); do
  rm -rf "$work/pieces" "$work/plain" "$work/profile"
  mkdir "$work/pieces" "$work/plain"
  t0=$(now)
  "$split" --every 3 --out "$work/pieces" "$deck" >"$work/cut.log" 2>&1 || {
    cat "$work/cut.log" >&2
    exit 1
  }
  t1=$(now)
  soffice --headless --norestore "-env:UserInstallation=file://$work/profile" \
    --convert-to pptx --outdir "$work/plain" "$deck" >"$work/plain.log" 2>&1
  t2=$(now)
  [ -s "$work/plain/$(basename "${deck%.*}").pptx" ] || { cat "$work/plain.log" >&2; exit 1; }
  awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}' >>"$work/cut.times"
  awk -v a="$t1" -v b="$t2" 'BEGIN {print b - a}' >>"$work/plain.times"
done

pieces=$(find "$work/pieces" -type f | wc -l)
cut=$(median <"$work/cut.times")
plain=$(median <"$work/plain.times")
printf '%-28s %8s %8s %8s  %s\n' "legacy deck" "cut s" "plain s" "ratio" "(median of $repeats)"
printf '%-28s %8.2f %8.2f %8.2f  %d pieces every 3 slides, LibreOffice %s\n' "$(basename "$deck")" "$cut" "$plain" \
  "$(awk -v a="$cut" -v b="$plain" 'BEGIN {print a / b}')" "$pieces" "$(soffice --version 2>/dev/null | awk '{print $2; exit}')"
