#!/usr/bin/env bash
# Configures the tree of a CMake preset (dev, asan, tsan, ...). A tree that
# an earlier checkout configured with another generator (these presets once
# used Unix Makefiles) cannot be configured again in place: its cache goes
# first, and the tree is rebuilt from scratch.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="$1"
tree="$(/usr/bin/python3 - "$preset" <<'PY'
import json, sys
for p in json.load(open("CMakePresets.json"))["configurePresets"]:
    if p["name"] == sys.argv[1]:
        print(p["binaryDir"].replace("${sourceDir}/", ""), p.get("generator", ""), sep="\t")
PY
)"
dir="${tree%%$'\t'*}"
generator="${tree#*$'\t'}"
if [ -n "$generator" ] && [ -f "$dir/CMakeCache.txt" ] &&
  ! grep -qx "CMAKE_GENERATOR:INTERNAL=$generator" "$dir/CMakeCache.txt"; then
  echo "$dir was configured with another generator: configuring it afresh for $generator"
  rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
fi
cmake --preset "$preset" >/dev/null
