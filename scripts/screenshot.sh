#!/usr/bin/env bash
# Takes a screenshot of the real window under Xvfb, trimmed to the window.
# Files named after the picture are handed to the window, which lists them.
# Usage: screenshot.sh [OUT.png [FILE...]]   (after a build in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
# The X server, xwd and convert, besides the project's own packages.
scripts/setup.sh xvfb xauth x11-apps imagemagick
out="${1:-out/orvanta-window.png}"
shift || true
mkdir -p "$(dirname "$out")"
# Without a window manager the window has no frame, and the screen around it
# stays black: trimming that leaves the window.
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" bash -c '
  out=$1; shift
  build/orvanta "$@" & pid=$!
  sleep 7
  xwd -root -silent | convert xwd:- -crop 1024x768+0+0 -trim +repage "$out"
  kill $pid' screenshot "$out" "$@"
echo "$out"
