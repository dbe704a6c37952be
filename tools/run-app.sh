#!/usr/bin/env bash
# Installs what the build needs, builds in release mode and starts Jotmark Notes (a second
# start brings the running window to the front). Arguments go to the program (--help).
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DJM_BENCHMARKS=ON
cmake --build build -j "$(nproc)"

exec build/bin/jotmark-notes "$@"
