#!/usr/bin/env bash
# Installs what the build needs, builds in release mode and starts the program.
# Until the notes window exists this opens the editor demo on its demo note, or on the
# Markdown file given as the first argument.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DJM_BENCHMARKS=ON
cmake --build build -j "$(nproc)"

if [ -x build/bin/jotmark-notes ]; then
  exec build/bin/jotmark-notes "$@"
fi
exec build/bin/editor-demo "$@"
