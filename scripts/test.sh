#!/usr/bin/env bash
# Builds everything (plug-in, tests, benchmark tool) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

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

# The benchmark must keep building and running; it measures, it asserts nothing.
if [ -x "$build/bench/tinar_bench" ]; then
    "$build/bench/tinar_bench" --short
fi
