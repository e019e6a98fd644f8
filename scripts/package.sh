#!/usr/bin/env bash
# Builds the Debian package orvanta_<version>-1_<arch>.deb: a Release build
# with Debian's hardening flags, installed stripped under /usr and packed by
# CPack's DEB generator, which lets dpkg-shlibdeps find the dependencies.
# Then lintian and appstreamcli check it; an error from either fails the
# script. Usage: scripts/package.sh [OUTPUT_FOLDER]   (default: out/package)
set -euo pipefail
cd "$(dirname "$0")/.."

out="${1:-out/package}"
build=build-package

# dpkg-dev brings dpkg-shlibdeps and dpkg-buildflags; CPack needs file to
# tell executables from data.
scripts/setup.sh dpkg-dev file lintian

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DORVANTA_BUILD_TESTS=OFF -DORVANTA_BUILD_BENCHMARKS=OFF -DORVANTA_INSTALL_STRIP=ON \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR=lib \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" -j"$(nproc)"

rm -f "$build"/orvanta_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/orvanta_*.deb)
mkdir -p "$out"
cp "$deb" "$out/"
deb="$out/$(basename "$deb")"

echo
echo "== control"
dpkg-deb --field "$deb"
echo "== lintian"
# Lintian warns when it runs as root (it unpacks untrusted packages); this is
# our own package.
lintian --fail-on error --display-info --pedantic "$deb"
echo "== appstreamcli validate"
appstreamcli validate --no-net packaging/example.orvanta.Orvanta.metainfo.xml
echo
echo "$deb"
