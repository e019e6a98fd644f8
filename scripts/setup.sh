#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and
# any further packages named as arguments (scripts/screenshot.sh names its
# tools). Safe to run again: only what is missing is installed. When another
# apt holds the package lock (unattended upgrades, a second terminal), it
# waits for it, for up to 10 minutes, rather than fail at once.
#
#   scripts/setup.sh            build, run and test
#   scripts/setup.sh --fuzz     the same, and clang with its libFuzzer runtime
#                               for scripts/fuzz.sh
#   scripts/setup.sh --package  only what building the Debian package needs
#                               (debian/control's Build-Depends) and its
#                               checkers, for scripts/package.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

mode=""
if [ "${1:-}" = "--fuzz" ] || [ "${1:-}" = "--package" ]; then
  mode="$1"
  shift
fi

# Why each is here: the compiler and build tools (the presets build with Ninja
# and link with mold, which keeps the test trees' fifty links short); Qt (moc
# and rcc from the dev tools; the window's platform plugins for
# scripts/run.sh); the libraries the core links; GoogleTest for the tests; the
# fonts that the splash picture and the sample decks' pictures are drawn with;
# Python for the test scripts; clang-format and git for the formatting check
# (git ls-files); bash completion, groff, appstream and desktop-file-utils for
# the packaging tests; Xvfb for the window tests that need a real window
# system; libdeflate, with which pieces deflate their new parts and the
# source's stored ones are checked (about twice zlib's speed); unzip, a second
# reader that the zip writer's tests check its archives with.
PACKAGES=(
  cmake g++ make ninja-build mold pkgconf
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
  libzip-dev zlib1g-dev libpugixml-dev libpng-dev libdeflate-dev
  libgtest-dev xvfb unzip
  fonts-liberation2 fonts-dejavu-core
  python3 clang-format git
  bash-completion groff-base appstream desktop-file-utils
  # The Python module: pybind11 binds the library, python3-dev has the
  # headers it builds against; its tests run pytest and mypy's stubtest.
  pybind11-dev python3-dev python3-pytest mypy
  "$@"
)
if [ "$mode" = --fuzz ]; then
  PACKAGES+=(clang libclang-rt-14-dev unzip)
elif [ "$mode" = --package ]; then
  # dpkg-buildpackage and the checks; apt reads the rest off debian/control.
  PACKAGES=(dpkg-dev lintian appstream "$@")
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
build_deps=0
if [ "$mode" = --package ] && ! (cd "$root" && dpkg-checkbuilddeps 2>/dev/null); then
  build_deps=1
fi

if [ ${#missing[@]} -eq 0 ] && [ "$build_deps" = 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
wait_for_lock=(-o DPkg::Lock::Timeout=600)

# apt-get update takes the lock of the package lists, for which apt 2.6 does
# not wait however long DPkg::Lock::Timeout is: try again while it says the
# lock is held.
update() {
  local waited=0 said
  while ! said="$($SUDO env LC_ALL=C apt-get "${wait_for_lock[@]}" update -qq 2>&1)"; do
    if ! grep -q "Could not get lock" <<<"$said" || [ "$waited" -ge 600 ]; then
      printf '%s\n' "$said" >&2
      return 1
    fi
    [ "$waited" = 0 ] && echo "Waiting for another apt to let go of the package lists..."
    sleep 5
    waited=$((waited + 5))
  done
  [ -z "$said" ] || printf '%s\n' "$said"
}

update
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get "${wait_for_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ "$build_deps" = 1 ]; then
  echo "Installing the build dependencies of debian/control"
  $SUDO apt-get "${wait_for_lock[@]}" build-dep -y -qq --no-install-recommends "$root"
fi
