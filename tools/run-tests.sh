#!/usr/bin/env bash
# Installs what the build needs, builds with AddressSanitizer and UBSan and runs every test,
# then does the same for the optimised build, then runs the parsers' fuzz targets briefly.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

jobs=$(nproc)
build=${JM_TEST_BUILD_DIR:-build-tests}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DJM_SANITIZE=ON -DJM_WERROR=ON -DJM_BENCHMARKS=ON
cmake --build "$build" -j "$jobs"

# Tests that need a real X server (global shortcuts, tray) find it in JM_TEST_DISPLAY.
Xvfb :97 -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
export JM_TEST_DISPLAY=:97

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j "$jobs"

# The optimised build must compile without warnings too, and pass the same tests.
release=${JM_RELEASE_BUILD_DIR:-build-release}
cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DJM_WERROR=ON -DJM_BENCHMARKS=ON
cmake --build "$release" -j "$jobs"
ctest --test-dir "$release" --output-on-failure -j "$jobs"

# The parsers' fuzz targets, a short fixed time each, with clang's libFuzzer. A failing input is
# kept in build-fuzz/artifacts/ with the fuzzer's log.
if [ -f fuzz/CMakeLists.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJM_FUZZ=ON
  cmake --build build-fuzz -j "$jobs"
  mkdir -p build-fuzz/artifacts
  for target in build-fuzz/bin/fuzz_*; do
    name=$(basename "$target")
    corpus=$(mktemp -d)
    [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
    echo "fuzzing $name for ${JM_FUZZ_SECONDS:-30}s"
    log="build-fuzz/artifacts/$name.log"
    if ! "$target" -max_total_time="${JM_FUZZ_SECONDS:-30}" -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="build-fuzz/artifacts/$name-" "$corpus" >"$log" 2>&1; then
      cat "$log"
      rm -rf "$corpus"
      echo "$name failed; its input is in build-fuzz/artifacts/"
      exit 1
    fi
    tail -n 3 "$log"
    rm -rf "$corpus"
  done
fi
