#!/usr/bin/env bash
# Fuzzes every parser of outside input with libFuzzer under AddressSanitizer and UBSan, in a build
# folder of its own (build/fuzz, clang), each target for SECONDS (default 60) one after another.
# A crash, a leak, an input that takes longer than 10 s or more than 2 GiB fails the target; the
# input is kept in build/fuzz/findings/<target>/, with a minimised copy beside a crash. Prints one
# line per target and exits non-zero when any failed.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#   targets: zip scl kbm tun mts state preset manifest signature (all when none is named)
#   TINAR_FUZZ_PARALLEL=N runs N targets at once; TINAR_BUILD_JOBS=N limits the build.
#   TINAR_FUZZ_KEEP_GOING=1 goes on after a failing input (libFuzzer's -fork=1 with one worker),
#   so one run keeps every kind of fault it finds.
#
# Each target runs in a private mount namespace in which only its own folders under build/fuzz
# can be written, so an archive entry that escapes its folder cannot write anywhere else.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

all_targets=(zip scl kbm tun mts state preset manifest signature)
seconds=60
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
fi
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
    [[ " ${all_targets[*]} " == *" $t "* ]] || { echo "Unknown target '$t'; targets: ${all_targets[*]}" >&2; exit 2; }
done
parallel=${TINAR_FUZZ_PARALLEL:-1}

# --- clang with libFuzzer, the sanitizer runtimes and llvm-symbolizer ----------------------
bash scripts/install-deps.sh clang llvm libclang-rt-dev

# --- build ----------------------------------------------------------------------------------
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTINAR_FUZZ=ON -DTINAR_BUILD_TESTS=OFF >/dev/null
binaries=()
for t in "${targets[@]}"; do binaries+=("fuzz_$t"); done
cmake --build "$build" --target "${binaries[@]}" ${TINAR_BUILD_JOBS:+-j "$TINAR_BUILD_JOBS"}

# --- the jail: everything read-only but the folders named before "--" -------------------------
jail_works=0
if unshare --user --map-root-user --mount true 2>/dev/null; then
    jail_works=1
fi
jail_script='
writable=()
while [ "$1" != "--" ]; do writable+=("$1"); shift; done
shift
for d in "${writable[@]}"; do mount --bind "$d" "$d"; done
findmnt -rno TARGET,OPTIONS | sort -r | while read -r m options; do
    m=$(printf "%b" "$m")
    case "$m" in /proc|/proc/*|/sys|/sys/*) continue ;; esac
    case "$options" in ro|ro,*) continue ;; esac
    for d in "${writable[@]}"; do [ "$m" = "$d" ] && continue 2; done
    mount -o remount,bind,ro "$m" 2>/dev/null || true
done
probe="$(dirname "${writable[0]}")/.fuzz-jail-probe"
if touch "$probe" 2>/dev/null; then
    rm -f "$probe"
    echo "The file system could not be made read-only around the target" >&2
    exit 3
fi
exec "$@"'
in_jail() {
    unshare --user --map-root-user --mount bash -c "$jail_script" jail "$@"
}

# --- one target ---------------------------------------------------------------------------
seeds_of() {
    case "$1" in
        scl) ls tests/tuning/files/*.scl ;;
        kbm) ls tests/tuning/files/*.kbm ;;
        tun) ls tests/tuning/files/*.tun ;;
        state) ls tests/processor/files/*.chunk ;;
        preset) ls tests/presets/files/*.tinarpreset ;;
    esac
    [ -d "tests/fuzz/corpus/$1" ] && find "tests/fuzz/corpus/$1" -type f
    return 0
}

dict_of() {
    case "$1" in
        state|preset) echo "-dict=$repo/tests/fuzz/xml.dict" ;;
        manifest) echo "-dict=$repo/tests/fuzz/json.dict" ;;
    esac
}

run_target() {
    local t=$1
    local corpus="$repo/$build/corpus/$t" findings="$repo/$build/findings/$t" scratch="$repo/$build/scratch/$t"
    local log="$repo/$build/logs/$t.log" result="$repo/$build/logs/$t.result"
    mkdir -p "$corpus" "$findings" "$scratch" "$(dirname "$log")"
    rm -rf "${scratch:?}"/* "$result"
    # The corpus grows from run to run; the seeds join it each time.
    seeds_of "$t" | while read -r f; do cp -n "$f" "$corpus/" 2>/dev/null || true; done

    local keep_going=()
    [ "${TINAR_FUZZ_KEEP_GOING:-0}" = 1 ] && keep_going=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
    local fuzzer=("$repo/$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048
                  -print_final_stats=1 -artifact_prefix="$findings/" "${keep_going[@]}" $(dict_of "$t") "$corpus")
    local stamp="$scratch/.started"
    touch "$stamp"
    local env=(env TMPDIR="$scratch" ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
               UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" LSAN_OPTIONS="report_objects=1")
    local status=0
    if [ "$jail_works" = 1 ]; then
        in_jail "$corpus" "$findings" "$scratch" -- "${env[@]}" "${fuzzer[@]}" >"$log" 2>&1 || status=$?
    elif [ "$t" = zip ]; then
        echo "$t skipped: no private mount namespace (unshare --user --mount), so an escaping entry could write anywhere" >"$result"
        return 0
    else
        "${env[@]}" "${fuzzer[@]}" >"$log" 2>&1 || status=$?
    fi

    local stats execs rate cov ft units artifact kind=""
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    [ -n "$rate" ] || rate=$(grep -o 'exec/s:\? [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
    ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
    units=$(find "$corpus" -type f | wc -l)
    stats=$(printf '%9s execs %6s/s  cov %5s  ft %6s  corpus %5s' "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "$units")
    artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -1)
    local kept
    kept=$(find "$findings" -maxdepth 1 -type f -newer "$stamp" ! -name '*.min' | wc -l)
    if [ "${TINAR_FUZZ_KEEP_GOING:-0}" = 1 ] && [ "$kept" -gt 0 ]; then
        printf '%-9s FAILED  %s\n          %s failing inputs kept in %s (log %s)\n' "$t" "$stats" "$kept" "$findings" "$log" >"$result"
        return 0
    fi
    if [ "$status" -eq 0 ] && [ -z "$artifact" ]; then
        printf '%-9s ok      %s\n' "$t" "$stats" >"$result"
        return 0
    fi

    if grep -q 'ERROR: libFuzzer: timeout' "$log"; then kind="hang"
    elif grep -q 'ERROR: libFuzzer: out-of-memory' "$log"; then kind="out of memory"
    elif grep -q 'ERROR: LeakSanitizer' "$log"; then kind="leak"
    elif grep -q 'runtime error:' "$log"; then kind="undefined behaviour"
    elif grep -q 'ERROR: AddressSanitizer' "$log"; then kind="memory error"
    elif grep -q '==FUZZ== broken promise' "$log"; then kind="broken promise"
    else kind="crash (exit $status)"
    fi
    # A crash is minimised beside the input; a hang or an exhausted memory would take too long.
    if [ -n "$artifact" ] && [ -f "$artifact" ] && [[ "$kind" != "hang" && "$kind" != "out of memory" ]]; then
        local minimise=("$repo/$build/tests/fuzz/fuzz_$t" -minimize_crash=1 -max_total_time=30 -timeout=10
                        -exact_artifact_path="$artifact.min" "$artifact")
        if [ "$jail_works" = 1 ]; then
            in_jail "$findings" "$scratch" -- "${env[@]}" "${minimise[@]}" >"$log.min" 2>&1 || true
        else
            "${env[@]}" "${minimise[@]}" >"$log.min" 2>&1 || true
        fi
    fi
    printf '%-9s FAILED  %s\n          %s: %s (log %s)\n' "$t" "$stats" "$kind" "${artifact:-no input written}" "$log" >"$result"
}

echo "Fuzzing ${targets[*]} for ${seconds} s each, ${parallel} at a time"
[ "$jail_works" = 1 ] || echo "No private mount namespace: the targets run on the open file system; zip is skipped" >&2
running=0
for t in "${targets[@]}"; do
    run_target "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait

failed=0
for t in "${targets[@]}"; do
    cat "$repo/$build/logs/$t.result"
    grep -q FAILED "$repo/$build/logs/$t.result" && failed=1
done
exit "$failed"
