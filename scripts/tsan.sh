#!/usr/bin/env bash
# Builds the plug-in and the host test under ThreadSanitizer in a build folder of their own and runs
# the host's threading stress cases against it. Any race report fails the run.
# --without-program-patch builds the VST3 client without juce-vst3-host-program-values.patch (in
# build/tsan-unpatched), so the host test's own threading is checked against the program handling
# as shipped. That client loses restored values (what the patch mends), so there the host test
# skips its value comparisons (TINAR_HOST_UNCHECKED_VALUES) and only the race check counts.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/tsan
programPatch=ON
uncheckedValues=
if [ "${1:-}" = "--without-program-patch" ]; then
    build=build/tsan-unpatched
    programPatch=OFF
    uncheckedValues=1
fi
flags="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINAR_PATCH_PROGRAM_VALUES="$programPatch" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
    -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=thread"
cmake --build "$build" --target TinarHostTest ${TINAR_BUILD_JOBS:+-j "$TINAR_BUILD_JOBS"}

bundle="$build/KivraTinar_artefacts/RelWithDebInfo/VST3/Kivra Tinar.vst3"
host="$build/tests/host/TinarHostTest_artefacts/RelWithDebInfo/TinarHostTest"
run=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    run=(xvfb-run -a -s "-screen 0 1920x1080x24")
fi
TINAR_HOST_UNCHECKED_VALUES="$uncheckedValues" TINAR_HOST_STRESS_ROUNDS="${TINAR_HOST_STRESS_ROUNDS:-4}" TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
    "${run[@]}" "$host" "$bundle" "$build/tests/host/renders" \
    '--gtest_filter=Vst3HostThreads.*' --gtest_brief=1
