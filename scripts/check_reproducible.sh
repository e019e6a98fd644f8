#!/usr/bin/env bash
# Builds the current commit twice with dpkg-buildpackage, from two clones in
# folders of different names and depths, with a different time zone, locale
# and umask, one after the other, and compares the .deb files byte for byte.
# Exits 0 when every package is identical; otherwise says what differs inside
# them and exits 1 (2 when a build fails). Uncommitted changes are not built.
#
# Needs what building needs: scripts/package.sh installs it.
# Usage: scripts/check_reproducible.sh [WORK_FOLDER]   (default: a new folder
# under /tmp, removed when the packages are identical)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="${1:-$(mktemp -d "${TMPDIR:-/tmp}/orvanta-reproducible.XXXXXX")}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
commit="$(git -C "$root" rev-parse HEAD)"
if ! (cd "$root" && dpkg-checkbuilddeps); then
  echo "check_reproducible.sh: run scripts/package.sh once; it installs what building needs" >&2
  exit 2
fi
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
  echo "check_reproducible.sh: uncommitted changes are left out; building $commit" >&2
fi
jobs="parallel=${JOBS:-$(nproc)}"

# build FOLDER UMASK ENV...: a fresh clone of the commit in FOLDER, built.
build() {
  local dir=$1 mask=$2
  shift 2
  mkdir -p "$(dirname "$dir")"
  git clone -q --no-local --no-checkout "$root" "$dir"
  git -C "$dir" checkout -q --detach "$commit"
  echo "building in $dir ($*, umask $mask)"
  if ! (cd "$dir" && umask "$mask" && env "$@" DEB_BUILD_OPTIONS="$jobs" dpkg-buildpackage -us -uc -b) \
      >"$dir.log" 2>&1; then
    echo "check_reproducible.sh: the build in $dir failed; see $dir.log" >&2
    exit 2
  fi
}

first="$work/a/orvanta"
second="$work/second-build/with/a/longer/path/orvanta-1.00"
build "$first" 022 TZ=UTC LC_ALL=C.UTF-8
build "$second" 002 TZ=Pacific/Kiritimati LC_ALL=C

status=0
count=0
for deb in "$(dirname "$first")"/*.deb; do
  name="$(basename "$deb")"
  other="$(dirname "$second")/$name"
  count=$((count + 1))
  if [ ! -f "$other" ]; then
    echo "only the first build gave $name"
    status=1
  elif cmp -s "$deb" "$other"; then
    echo "identical: $name ($(sha256sum <"$deb" | cut -c1-16)...)"
  else
    echo "DIFFERENT: $name"
    status=1
    # What differs: the member lists (names, modes, owners, times) and the
    # contents.
    for side in 1 2; do
      file="$deb"
      [ "$side" = 2 ] && file="$other"
      mkdir -p "$work/diff/$name/$side"
      dpkg-deb -R "$file" "$work/diff/$name/$side"
      { dpkg-deb -c "$file"; dpkg-deb -I "$file"; } >"$work/diff/$name/$side.list"
    done
    diff "$work/diff/$name/1.list" "$work/diff/$name/2.list" | head -40 || true
    diff -rq "$work/diff/$name/1" "$work/diff/$name/2" | head -40 || true
  fi
done
for deb in "$(dirname "$second")"/*.deb; do
  [ -f "$(dirname "$first")/$(basename "$deb")" ] || { echo "only the second build gave $(basename "$deb")"; status=1; }
done
if [ "$count" = 0 ]; then
  echo "check_reproducible.sh: no package was built" >&2
  exit 2
fi
if [ "$status" = 0 ]; then
  echo "The two builds of $commit gave the same $count packages."
  [ -z "${1:-}" ] && rm -rf "$work"
else
  echo "The builds differ; both are kept in $work."
fi
exit "$status"
