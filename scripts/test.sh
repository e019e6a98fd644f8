#!/usr/bin/env bash
# Installs what is missing, then builds and tests three trees from the CMake
# presets: dev (every test), asan (every test under AddressSanitizer and
# UndefinedBehaviorSanitizer) and tsan (the cutter's tests, whose pieces are
# written on threads of their own, under ThreadSanitizer). The flags and the
# test environment live in CMakePresets.json alone.
#
# A failing stage does not stop the others: a fault that only a sanitizer
# sees should not hide behind a plain test that failed, nor the reverse.
# One line per stage ends the output; the exit status is non-zero when any
# stage failed.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh || exit 1
# LibreOffice converts 97-2003 and OpenDocument decks. It is large and only
# those decks need it, so setup.sh leaves it out; the tests install it to
# cover that path (they are skipped, saying why, where it is missing).
# python3-uno lets LibreOffice write each piece in the deck's own format
# from the deck it loaded.
# qt6-gtk-platformtheme: a window test starts the program under GTK's dark
# theme through it.
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
if ! command -v soffice >/dev/null 2>&1 || ! installed python3-uno || ! installed qt6-gtk-platformtheme; then
  scripts/setup.sh libreoffice-impress python3-uno qt6-gtk-platformtheme ||
    echo "LibreOffice could not be installed: the tests that need it will be skipped"
fi
jobs="$(nproc)"
# Many tests wait on programs they start (orvanta-split, LibreOffice, Xvfb):
# twice as many at once as there are cores keeps the cores busy meanwhile.
test_jobs=$((jobs * 2))

summary=()
failed_tests=()
failed=0
# The names of the tests that failed, repeated at the very end: a log that
# is cut to its tail (as CI shows it) still says which test to look at.
failed_in() {
  local dir=build   # the presets' binaryDir: build for dev, build-NAME otherwise
  [ "$1" = dev ] || dir="build-$1"
  local name
  for name in $(sed 's/^[0-9]*://' "$dir/Testing/Temporary/LastTestsFailed.log" 2>/dev/null); do
    echo "--- $1: $name, the end of its output"
    awk -v t=" Testing: $name" '!on && substr($0, length($0) - length(t) + 1) == t {on=1; next}
                                  on && /" end time: / {exit} on' \
      "$dir/Testing/Temporary/LastTest.log" | tail -n 25
  done
}
stage() {
  local preset="$1" started status=0 what=""
  started=$(date +%s)
  echo "=== $preset: configure, build, test"
  if ! scripts/configure.sh "$preset"; then
    status=1 what="configuring failed"
  elif ! cmake --build --preset "$preset" -j"$jobs"; then
    status=1 what="building failed"
  elif ! ctest --preset "$preset" -j"$test_jobs"; then
    status=1 what="some tests failed (see above)"
    failed_tests+=("$(failed_in "$preset")")
  else
    what="passed"
  fi
  summary+=("$(printf '%-5s %s in %ss' "$preset" "$what" "$(($(date +%s) - started))")")
  [ "$status" = 0 ] || failed=1
}

stage dev
stage asan
stage tsan

echo
printf '%s\n' "${summary[@]}"
if [ "${#failed_tests[@]}" != 0 ]; then
  printf '%s\n' "${failed_tests[@]}"
fi
if [ "$failed" != 0 ]; then
  echo "Some stages failed."
  exit 1
fi
echo "All tests passed (plain and sanitized builds, and the cutter under ThreadSanitizer)."
