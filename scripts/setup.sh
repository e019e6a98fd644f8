#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and
# any further packages named as arguments (scripts/package.sh names its
# tools). Safe to run again: only what is missing is installed.
#
#   scripts/setup.sh           build, run and test
#   scripts/setup.sh --fuzz    the same, and clang with its libFuzzer runtime
#                              for scripts/fuzz.sh
set -euo pipefail

fuzz=0
if [ "${1:-}" = "--fuzz" ]; then
  fuzz=1
  shift
fi

PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
  libzip-dev zlib1g-dev libpugixml-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2 xvfb xauth
  python3 clang-format git
  bash-completion groff-base appstream desktop-file-utils
  "$@"
)
if [ "$fuzz" = 1 ]; then
  PACKAGES+=(clang libclang-rt-14-dev unzip)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
