#!/usr/bin/env bash
# Builds orvanta-fuzz-cut with clang in build-fuzz and runs it for SECONDS
# (default 300) over a fresh copy of the seed corpus, with the dictionary of
# Office Open XML tokens in fuzz/ooxml.dict.
#
#   scripts/fuzz.sh [SECONDS] [extra libFuzzer flags...]
#   ORVANTA_FUZZ_TARGET=xml scripts/fuzz.sh [SECONDS]   (the XML parts of a
#   valid deck: a slide, its relationships and the presentation part, seeded
#   from the corpus decks' own parts)
#   ORVANTA_FUZZ_TARGET=rels scripts/fuzz.sh [SECONDS]  (the relationships of
#   a valid deck: a slide's, the presentation part's and the package's)
#
# Needs clang and its fuzzer runtime: scripts/setup.sh --fuzz installs them.
#
# Environment: ORVANTA_SEED_CORPUS (default ../shared/corpus beside the
# tree, where the tests find their real decks too),
# ORVANTA_FUZZ_OUT (where the working corpus, findings and log go; default a
# new folder under /tmp, kept after the run), JOBS (build jobs, default nproc).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-300}"
shift || true
seeds="${ORVANTA_SEED_CORPUS:-$here/../shared/corpus}"
build="$here/build-fuzz"
jobs="${JOBS:-$(nproc)}"

if [[ ! -d "$seeds" ]]; then
  echo "fuzz.sh: seed corpus $seeds not found" >&2
  exit 2
fi

if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
  echo "fuzz.sh: clang with its libFuzzer runtime is needed; run scripts/setup.sh --fuzz" >&2
  exit 2
fi

CC=clang CXX=clang++ cmake -S "$here" -B "$build" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVANTA_BUILD_FUZZERS=ON -DORVANTA_BUILD_TESTS=OFF -DORVANTA_BUILD_BENCHMARKS=OFF >/dev/null
target="orvanta-fuzz-${ORVANTA_FUZZ_TARGET:-cut}"
cmake --build "$build" --target "$target" -j "$jobs"

out="${ORVANTA_FUZZ_OUT:-$(mktemp -d /tmp/orvanta-fuzz.XXXXXX)}"
mkdir -p "$out/corpus" "$out/findings"
# The seeds stay where they are; libFuzzer adds what it finds to its first
# corpus folder, so it gets a copy. Names carry the sub-folder because the
# same file name occurs in more than one of them.
while IFS= read -r -d '' f; do
  rel="${f#"$seeds"/}"
  if [[ "$target" == orvanta-fuzz-xml ]]; then
    # A seed is the first slide, its relationships and the presentation part.
    { unzip -p "$f" ppt/slides/slide1.xml; printf '\n====\n'; unzip -p "$f" ppt/slides/_rels/slide1.xml.rels
      printf '\n====\n'; unzip -p "$f" ppt/presentation.xml; } > "$out/corpus/${rel//\//_}.seed" 2>/dev/null || true
  elif [[ "$target" == orvanta-fuzz-rels ]]; then
    # A seed is the first slide's relationships, the presentation part's and
    # the package's.
    { unzip -p "$f" ppt/slides/_rels/slide1.xml.rels; printf '\n====\n'; unzip -p "$f" ppt/_rels/presentation.xml.rels
      printf '\n====\n'; unzip -p "$f" _rels/.rels; } > "$out/corpus/${rel//\//_}.seed" 2>/dev/null || true
  else
    cp -n "$f" "$out/corpus/${rel//\//_}"
  fi
done < <(find "$seeds" -type f -print0)

echo "fuzz.sh: $(ls "$out/corpus" | wc -l) seed files, ${seconds}s, findings in $out/findings/, log $out/fuzz.log"
set +e
# Every piece is flushed to disk before it takes its name; in a memory-backed
# folder that costs nothing, so the fuzzer's pieces go there when it can.
if [[ -z "${TMPDIR:-}" && -d /dev/shm && -w /dev/shm ]]; then
  export TMPDIR=/dev/shm
fi
# ASan's leak check runs at exit of each crashing input and at the end; UBSan
# aborts on its first report so that libFuzzer keeps the input.
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}" \
UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
QT_QPA_PLATFORM=offscreen \
  "$build/$target" "$out/corpus" \
    -max_len=1000000 -timeout=20 -rss_limit_mb=2048 \
    -max_total_time="$seconds" -print_final_stats=1 -dict="$here/fuzz/ooxml.dict" \
    -artifact_prefix="$out/findings/" "$@" 2>&1 | tee "$out/fuzz.log"
rc=${PIPESTATUS[0]}
set -e
echo "fuzz.sh: exit $rc; findings:"
ls -l "$out/findings/"
exit "$rc"
