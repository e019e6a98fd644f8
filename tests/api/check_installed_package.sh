#!/bin/sh
# check_installed_package.sh BUILD_DIR CONSUMER_SOURCE DECK: installs the
# library's component of BUILD_DIR into a temporary prefix, builds the
# consumer project against it with find_package(Orvanta) and runs it on DECK.
set -eu
build=$1 consumer=$2 deck=$3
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
