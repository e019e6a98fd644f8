#!/usr/bin/env bash
# Installs what is missing, builds Orvanta and starts it. Without a display
# it shows the main job instead: the bundled sample decks cut into pieces.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
# The same build folder and type as scripts/test.sh, so that neither makes
# the other rebuild everything; only what the program needs is built here.
scripts/configure.sh dev
cmake --build build -j"$(nproc)" --target orvanta orvanta-split orvanta-samples orvanta-assets-files

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/orvanta "$@"
fi

out="$PWD/out/sample-pieces"
mkdir -p "$out"
echo "No display found, so the window cannot open."
echo "Cutting the bundled sample decks every 5 slides with orvanta-split into $out instead:"
build/orvanta-split --every 5 --out "$out" build/Samples/*.pptx
echo
ls -1 "$out"
