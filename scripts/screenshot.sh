#!/usr/bin/env bash
# Takes a screenshot under Xvfb, trimmed to what it shows (after a build in
# build/):
#   screenshot.sh [OUT.png [FILE...]]   the real window; files named after the
#                                       picture are handed to it, which lists them
#   screenshot.sh --terminal OUT.png    orvanta-split at work in a terminal: the
#                                       sample decks cut, then a long deck with
#                                       its progress line, caught halfway
set -euo pipefail
cd "$(dirname "$0")/.."
terminal=0
if [ "${1:-}" = --terminal ]; then
  terminal=1
  shift
fi
# The X server, xwd and convert, and for the command line a terminal, besides
# the project's own packages.
scripts/setup.sh xvfb xauth x11-apps imagemagick $([ "$terminal" = 1 ] && echo xterm)
out="${1:-out/orvanta-window.png}"
shift || true
mkdir -p "$(dirname "$out")"

if [ "$terminal" = 1 ]; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/bin" "$work/pieces"
  ln -s "$PWD/build/orvanta-split" "$work/bin/orvanta-split"
  cp build/Samples/*.pptx "$work/"
  QT_QPA_PLATFORM=offscreen build/orvanta-deckgen --slides 3000 --out "$work/Conference Talks.pptx" >/dev/null
  # What is typed is shown as typed; the prompt is a plain "$".
  cat >"$work/session.sh" <<'EOF'
cd "$(dirname "$0")"
export PATH="$PWD/bin:$PATH"
show() { printf '$ %s\n' "$*"; }
show 'orvanta-split -e 5 -o pieces *.pptx'
orvanta-split -j 1 -e 5 -o pieces "Orvanta Tour (24 slides).pptx" "Photo Album (15 slides).pptx" \
  "Quarterly Review (12 slides).pptx"
show 'orvanta-split -e 1 -o pieces "Conference Talks.pptx"'
orvanta-split -e 1 -o pieces "Conference Talks.pptx"
sleep 60
EOF
  # The picture is taken once the long cut is well under way.
  xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" bash -c '
    out=$1 work=$2
    xterm -geometry 112x8+0+0 -fa "DejaVu Sans Mono" -fs 10 -bg white -fg black -b 8 \
      -e bash "$work/session.sh" & pid=$!
    for _ in $(seq 600); do
      [ -e "$work/pieces/Conference Talks-1200.pptx" ] && break
      sleep 0.1
    done
    xwd -root -silent | convert xwd:- -crop 1024x768+0+0 -trim +repage "$out"
    kill $pid' screenshot "$out" "$work"
  echo "$out"
  exit 0
fi

# Without a window manager the window has no frame, and the screen around it
# stays black: trimming that leaves the window.
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" bash -c '
  out=$1; shift
  build/orvanta "$@" & pid=$!
  sleep 7
  xwd -root -silent | convert xwd:- -crop 1024x768+0+0 -trim +repage "$out"
  kill $pid' screenshot "$out" "$@"
echo "$out"
