#!/usr/bin/env bash
# Visual check of orvanta-split: cuts each deck, renders the source and every
# piece with LibreOffice, and compares every piece slide with the source slide
# it came from, pixel by pixel.
#
#   scripts/visual_check.sh [--every 2,3] [--threshold 0.1] [--dpi 40]
#                           [--out DIR] [--split BIN] DECK...
#
# Prints one line per slide (mean absolute difference on a 0..255 scale and
# the share of clearly changed pixels) and a table per deck and interval.
# Slides above the threshold are flagged and get a montage (source | piece |
# difference) in DIR/montages/flagged; slides that differ at all but stay
# under it get one in DIR/montages/minor. Exits 1 when any slide is flagged,
# any piece fails to convert, or a cut fails; 2 on bad usage. The cutter is
# build/orvanta-split unless --split or ORVANTA_SPLIT names another one.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/.." && pwd)"

every="2,3"
threshold="0.1"
dpi="40"
out=""
split="${ORVANTA_SPLIT:-$repo/build/orvanta-split}"

usage() { sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

while [ $# -gt 0 ]; do
  case "$1" in
    -e|--every) every="$2"; shift 2 ;;
    -t|--threshold) threshold="$2"; shift 2 ;;
    --dpi) dpi="$2"; shift 2 ;;
    -o|--out) out="$2"; shift 2 ;;
    --split) split="$2"; shift 2 ;;
    -h|--help) usage ;;
    --) shift; break ;;
    -*) echo "unknown option $1" >&2; usage ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || usage
[[ "$every" =~ ^[1-9][0-9]*(,[1-9][0-9]*)*$ ]] || { echo "--every wants N or N,M,... (N >= 1)" >&2; exit 2; }
[ -x "$split" ] || { echo "orvanta-split not found at $split (build it or pass --split)" >&2; exit 2; }
for tool in libreoffice pdftoppm pdfinfo; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install libreoffice-impress poppler-utils)" >&2; exit 2; }
done

# A pyenv or venv python may lack PIL and numpy while Debian's has them.
py=""
for cand in python3 /usr/bin/python3; do
  if "$cand" -c 'import PIL, numpy' 2>/dev/null; then py="$cand"; break; fi
done
[ -n "$py" ] || { echo "python3 with PIL and numpy is missing (apt-get install python3-pil python3-numpy)" >&2; exit 2; }

[ -n "$out" ] || out="$(mktemp -d /tmp/visual-check.XXXXXX)"
mkdir -p "$out/montages"
out="$(cd "$out" && pwd)"

# A private profile: a shared one makes a second LibreOffice hand its work to
# the first instance (or refuse to start), and a desktop user's settings
# could change the rendering.
profile="$(mktemp -d /tmp/lo-profile-XXXXXX)"
trap 'rm -rf "$profile"' EXIT
lo=(libreoffice "-env:UserInstallation=file://$profile" --headless --norestore)
# Without this LibreOffice leaves hidden slides out of the PDF, and pages would
# no longer line up with slides.
pdf_filter='pdf:impress_pdf_Export:{"ExportHiddenSlides":{"type":"boolean","value":"true"}}'

convert() { # convert OUTDIR TIMEOUT FILE...
  local dir="$1" secs="$2"; shift 2
  timeout -k 10 "$secs" "${lo[@]}" --convert-to "$pdf_filter" --outdir "$dir" "$@" >>"$dir/../lo.log" 2>&1
}

summary="$out/summary.tsv"
: >"$summary"
status=0
idx=0
IFS=',' read -r -a intervals <<<"$every"

for deck in "$@"; do
  idx=$((idx + 1))
  label="$(basename "$deck")"
  if [ ! -f "$deck" ]; then
    echo "$label: no such file"; status=1; continue
  fi
  work="$out/work/$(printf '%03d' "$idx")-$(printf '%s' "$label" | tr -c 'A-Za-z0-9._-' '_')"
  rm -rf "$work"
  mkdir -p "$work/stage" "$work/pdf" "$work/png"
  ext="${deck##*.}"; ext="${ext,,}"
  cp "$deck" "$work/stage/src.$ext"

  for n in "${intervals[@]}"; do
    mkdir -p "$work/cut-n$n"
    if ! "$split" --every "$n" --out "$work/cut-n$n" "$deck" >"$work/split-n$n.log" 2>&1; then
      touch "$work/split-n$n.failed"
      echo "$label: orvanta-split --every $n failed: $(tr '\n' ' ' <"$work/split-n$n.log" | cut -c1-300)"
    fi
    # Neutral names: pieces of different intervals share names and LibreOffice
    # writes every PDF of one call into a single folder.
    k=0
    while IFS= read -r piece; do
      k=$((k + 1))
      pext="${piece##*.}"
      cp "$piece" "$work/stage/n$n-$(printf '%04d' "$k").${pext,,}"
    done < <(find "$work/cut-n$n" -maxdepth 1 -type f -name '*-[0-9][0-9][0-9][0-9].*' | sort)
  done

  # One LibreOffice start per deck: starting it costs more than converting a
  # small piece.
  mapfile -t inputs < <(find "$work/stage" -maxdepth 1 -type f | sort)
  convert "$work/pdf" 900 "${inputs[@]}"
  # A file that crashes LibreOffice takes the rest of the batch with it, so
  # each missing PDF gets a second chance alone before it counts as a failure.
  for f in "${inputs[@]}"; do
    stem="$(basename "${f%.*}")"
    if [ ! -s "$work/pdf/$stem.pdf" ]; then
      rm -f "$work/pdf/$stem.pdf"
      convert "$work/pdf" 300 "$f"
      [ -s "$work/pdf/$stem.pdf" ] || rm -f "$work/pdf/$stem.pdf"
    fi
  done
  for p in "$work/pdf"/*.pdf; do
    [ -e "$p" ] || continue
    stem="$(basename "${p%.pdf}")"
    pdftoppm -r "$dpi" -png "$p" "$work/png/$stem" 2>>"$work/lo.log" || rm -f "$p"
  done

  "$py" "$here/visual_compare.py" --work "$work" --label "$label" --intervals "$every" \
    --threshold "$threshold" --montages "$out/montages" >"$work/compare.txt" 2>&1 || status=1
  grep -v '^SUMMARY' "$work/compare.txt"
  grep '^SUMMARY' "$work/compare.txt" | cut -f2- >>"$summary"
done

echo
{
  printf 'deck\tN\tpieces\tcompared\tflagged\tnot-converted\thidden-flag\tnotes\n'
  cat "$summary"
} | column -t -s $'\t'
echo
echo "results: $out (montages in $out/montages)"
[ "$status" -eq 0 ] && echo "visual check: no differences" || echo "visual check: DIFFERENCES FOUND"
exit "$status"
