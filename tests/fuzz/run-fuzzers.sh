#!/bin/bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a set time over a working
# copy of its corpus. New inputs found stay in the working copy; crashes are
# written beside it. Exits 1 when any target failed or wrote an artifact.
#
#   tests/fuzz/run-fuzzers.sh [SECONDS per target, default 60] [TARGET ...]
#
# Each target's line gives its executions per second: a target whose work per
# input is slow under the sanitizers explores almost nothing in its time.
#
# Environment: FUZZ_BUILD_DIR (default <repo>/build-fuzz), FUZZ_JOBS (targets
# run at once, default 6), FUZZ_BUILD_JOBS (compile jobs, default ninja's),
# FUZZ_WORK (default $FUZZ_BUILD_DIR/fuzz-work).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
seconds=${1:-60}
shift || true
build=${FUZZ_BUILD_DIR:-$repo/build-fuzz}
work=${FUZZ_WORK:-$build/fuzz-work}
jobs=${FUZZ_JOBS:-6}

if ! command -v clang++ >/dev/null; then
    echo "clang++ is needed for the fuzz build" >&2
    exit 2
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=($(sed -n 's/^ *oxt_add_fuzz_target(\([a-z0-9_]*\).*/\1/p' "$here/CMakeLists.txt"))
fi

flags="-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" -DOXT_FUZZ=ON >/dev/null
ninja -C "$build" ${FUZZ_BUILD_JOBS:+-j "$FUZZ_BUILD_JOBS"} "${targets[@]}"

# The frame-pointer unwinder records where each block was allocated: the
# slow one (fast_unwind_on_malloc=0) unwinds through the DWARF tables on every
# malloc and free, most of a run's time; reports of errors still unwind slowly.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export QT_QPA_PLATFORM=offscreen TZ=UTC

run_one() {
    local target=$1
    local corpus="$work/$target/corpus" artifacts="$work/$target/artifacts/"
    mkdir -p "$corpus" "$artifacts"
    cp -n "$here/corpus/$target/"* "$corpus/" 2>/dev/null || true
    # The code under test logs beside its program: a copy of its own keeps
    # each target's log lines out of the build folder and out of the others'
    # file lock. They are kept only from a run that failed.
    local program="$work/$target/run/$target"
    rm -rf "$work/$target/run"
    mkdir -p "$work/$target/run"
    cp "$build/tests/fuzz/$target" "$program"
    local rc=0 before
    before=$(ls "$artifacts" | wc -l)
    # One process a target: nothing else adds to its corpus while it runs, so
    # the engine need not list the folder again every second (-reload).
    "$program" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=10 -max_len=65536 -reload=0 \
        -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" >"$work/$target/log.txt" 2>&1 || rc=$?
    local runs rate found
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target/log.txt" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$target/log.txt" | tail -1)
    found=$(($(ls "$artifacts" | wc -l) - before))
    echo "$target: $seconds s, exit $rc, ${runs:-?} executions, ${rate:-?} executions per second," \
        "$found new artifacts ($work/$target)"
    # A crash, a leak or a time-out ends the run with a non-zero exit and an
    # artifact; either one fails the whole run.
    [ "$rc" -eq 0 ] && [ "$found" -eq 0 ] || return 1
    rm -rf "$work/$target/run"
}

status=0
running=0
for target in "${targets[@]}"; do
    run_one "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || status=1
        running=$((running - 1))
    fi
done
while [ "$running" -gt 0 ]; do
    wait -n || status=1
    running=$((running - 1))
done
exit $status
