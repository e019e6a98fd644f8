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

# Why each is here: the compiler and build tools; Qt (moc and rcc from the
# dev tools; the window's platform plugins for scripts/run.sh); the libraries
# the core links; GoogleTest for the tests; the fonts that the splash picture
# and the sample decks' pictures are drawn with; Python for the test scripts;
# clang-format and git for the formatting check (git ls-files); bash
# completion, groff, appstream and desktop-file-utils for the packaging tests.
PACKAGES=(
  cmake g++ make pkgconf
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
  libzip-dev libpugixml-dev libpng-dev
  libgtest-dev
  fonts-liberation2 fonts-dejavu-core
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
# Another apt (unattended upgrades, a second terminal) may hold the package
# lock: wait for it, for up to 10 minutes, rather than fail at once.
wait_for_lock=(-o DPkg::Lock::Timeout=600)
$SUDO apt-get "${wait_for_lock[@]}" update -qq
$SUDO apt-get "${wait_for_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
