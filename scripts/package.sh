#!/usr/bin/env bash
# Builds the Debian packages orvanta_<version>_<arch>.deb and its -dbgsym
# package with dpkg-buildpackage (debian/ says how), from a copy of the tree
# so that dpkg-buildpackage's files in the parent folder land in the output
# folder and no build tree of yours is read. Then lintian and appstreamcli
# check them; an error from either fails the script.
#
# Installs only what building needs (debian/control's Build-Depends, through
# apt) and the two checkers, not the test toolchain: scripts/setup.sh --package.
# Usage: scripts/package.sh [OUTPUT_FOLDER]   (default: out/package)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
out="${1:-out/package}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

scripts/setup.sh --package

work="$(mktemp -d "${TMPDIR:-/tmp}/orvanta-package.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/orvanta"
# The files git knows of (and new ones it does not ignore); in a tree without
# git, everything but build trees and output.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$root" ls-files -z --cached --others --exclude-standard |
    tar -C "$root" --null -T - -cf - | tar -C "$work/orvanta" -xf -
else
  tar -C "$root" --exclude=./.git --exclude='./build*' --exclude=./out -cf - . | tar -C "$work/orvanta" -xf -
fi
# One compiler per core, as the other scripts build.
export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-parallel=$(nproc)}"
(cd "$work/orvanta" && dpkg-buildpackage -us -uc -b)

rm -f "$out"/orvanta_* "$out"/orvanta-dbgsym_*
mv "$work"/orvanta_* "$work"/orvanta-dbgsym_* "$out/"
changes=$(ls "$out"/orvanta_*.changes)

echo
echo "== packages"
ls -l "$out"
dpkg-deb --field "$out"/orvanta_*.deb
echo "== lintian"
# Lintian says that it should not run as root (it unpacks untrusted
# packages); these are our own.
lintian --fail-on error --display-info --pedantic "$changes"
echo "== appstreamcli validate"
appstreamcli validate --no-net packaging/example.orvanta.Orvanta.metainfo.xml
echo
ls "$out"/*.deb
