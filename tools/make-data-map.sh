#!/usr/bin/env bash
# Rebuilds resources/Data/data.map from tools/datamap.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(mktemp -d)"
trap 'rm -rf "$build"' EXIT
cmake -S "$root/tools/datamap" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" >/dev/null
"$build/make-data-map" "$root/resources/Data/data.map"
echo "wrote $root/resources/Data/data.map"
