#!/usr/bin/env bash
# Builds everything (plug-in, tests, benchmark tool) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# The tuning-file tests also run under a comma-decimal locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    as_root=()
    [ "$(id -u)" -ne 0 ] && as_root=(sudo)
    "${as_root[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build"

# Editor and host tests may open windows: give them a virtual display when none is set.
run=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    # xvfb-run's own default is a 640 x 480 screen of 8-bit colour: too small and too few colours for the editor.
    run=(xvfb-run -a -s "-screen 0 1920x1080x24")
fi
"${run[@]}" ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

# The JUCE-free tuning tests once more under AddressSanitizer: a parser reading past its input fails.
asan=build/asan
cmake -S . -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTINAR_ENGINE_ONLY=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build "$asan" --target tuning_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$asan/tests/tuning_tests" --gtest_brief=1

# The benchmark must keep building and running; it measures, it asserts nothing.
if [ -x "$build/bench/tinar_bench" ]; then
    "$build/bench/tinar_bench" --short
fi
