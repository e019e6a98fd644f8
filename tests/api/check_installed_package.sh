#!/bin/sh
# check_installed_package.sh BUILD_DIR CONSUMER_SOURCE DECK [python]:
# installs the library's component of BUILD_DIR into a temporary prefix,
# builds the consumer project against it with find_package(Orvanta) and runs
# it on DECK; with "python", also installs the Python module there and cuts
# DECK with it, from the installed folder alone.
set -eu
build=$1 consumer=$2 deck=$3 python=${4:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/orvanta-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --component library --prefix "$work/prefix" >/dev/null
test -f "$work/prefix/include/orvanta/orvanta.h"
# A compiler launcher the developer's environment sets is not the consumer's business.
env -u CMAKE_CXX_COMPILER_LAUNCHER cmake -S "$consumer" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/build" >/dev/null
out=$("$work/build/consumer" "$deck")
echo "$out"
echo "$out" | grep -q -- '-0001\.pptx 2 [1-9]'
echo "$out" | grep -q '^version '

if [ "$python" = python ]; then
  cmake --install "$build" --component python --prefix "$work/prefix" >/dev/null
  test -f "$work/prefix/lib/python3/dist-packages/orvanta/__init__.pyi"
  PYTHONPATH="$work/prefix/lib/python3/dist-packages" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c '
import sys, orvanta
assert orvanta.__file__.startswith(sys.argv[2]), orvanta.__file__
pieces = orvanta.split_bytes(open(sys.argv[1], "rb").read(), 1)
assert [p.slides for p in pieces] == [[1], [2]], pieces
print("python", orvanta.__version__, [p.name for p in pieces])
' "$deck" "$work/prefix"
fi
