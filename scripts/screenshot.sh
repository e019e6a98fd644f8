#!/usr/bin/env bash
# Takes a screenshot of the real window under Xvfb (needs x11-apps and
# imagemagick besides the project's own packages). Usage: screenshot.sh OUT.png
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-out/orvanta-window.png}"
mkdir -p "$(dirname "$out")"
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" bash -c '
  build/orvanta & pid=$!
  sleep 7
  xwd -root -silent | convert xwd:- -crop 1024x768+0+0 "'"$out"'"
  kill $pid'
echo "$out"
