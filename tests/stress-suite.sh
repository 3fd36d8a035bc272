#!/usr/bin/env bash
# Runs the whole test suite several times in a row on a slice of the
# machine's cores while busy loops of its own load the other cores, and
# prints the failures per test: a suite that passes here passes on a loaded
# two-core CI machine.
#
#   tests/stress-suite.sh [-n RUNS] [-c CPUS] [-j JOBS] [-s SLICE_LOADERS] [-b BUILD] [-- CTEST_ARGS...]
#
#   -n RUNS           suite runs (default 5)
#   -c CPUS           the cores the suite runs on, as taskset takes them (default: the first two allowed)
#   -j JOBS           tests at once (default: twice the cores of the slice, as tools/run-tests.sh runs them)
#   -s SLICE_LOADERS  busy loops on the slice itself as well, competing with the tests (default 0)
#   -b BUILD          the build folder (default: OXT_BUILD_DIR, else build/)
#
# Every other allowed core gets one busy loop for the whole time, at nice 19
# so that it takes only what other work on a shared machine leaves. The logs
# of each run go to <build>/stress/run-N.log.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${OXT_BUILD_DIR:-$here/build}"
runs=5
slice=""
jobs=""
slice_loaders=0
while getopts "n:c:j:s:b:" option; do
    case "$option" in
        n) runs="$OPTARG" ;;
        c) slice="$OPTARG" ;;
        j) jobs="$OPTARG" ;;
        s) slice_loaders="$OPTARG" ;;
        b) build="$OPTARG" ;;
        *) sed -n '2,17p' "${BASH_SOURCE[0]}" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ "${1:-}" = "--" ] && shift

if [ ! -f "$build/CTestTestfile.cmake" ]; then
    echo "$build has no test suite: build it first (tools/run-tests.sh builds and runs it once)" >&2
    exit 2
fi

# The cores this process may use, one per line.
allowed_cores() {
    local list
    list="$(taskset -pc $$ | sed 's/.*: //')"
    local part
    for part in ${list//,/ }; do
        if [[ "$part" == *-* ]]; then
            seq "${part%-*}" "${part#*-}"
        else
            echo "$part"
        fi
    done
}
mapfile -t cores < <(allowed_cores)
if [ -z "$slice" ]; then
    slice="${cores[0]},${cores[1]}"
fi
mapfile -t slice_cores < <(for part in ${slice//,/ }; do
    if [[ "$part" == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
done)
jobs="${jobs:-$((${#slice_cores[@]} * 2))}"

declare -a loaders=()
stop_loaders() {
    for pid in "${loaders[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
}
trap stop_loaders EXIT INT TERM

for core in "${cores[@]}"; do
    if [[ " ${slice_cores[*]} " != *" $core "* ]]; then
        taskset -c "$core" nice -n 19 bash -c 'while :; do :; done' &
        loaders+=($!)
    fi
done
for _ in $(seq 1 "$slice_loaders"); do
    taskset -c "$slice" bash -c 'while :; do :; done' &
    loaders+=($!)
done

logs="$build/stress"
mkdir -p "$logs"
echo "suite on cores $slice with $jobs tests at once; ${#loaders[@]} busy loops" \
     "(${slice_loaders} on the slice); load average $(cut -d' ' -f1-3 /proc/loadavg)"

declare -A failures=()
declare -a durations=()
for run in $(seq 1 "$runs"); do
    log="$logs/run-$run.log"
    start=$(date +%s)
    set +e
    QT_QPA_PLATFORM=offscreen taskset -c "$slice" \
        ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@" > "$log" 2>&1
    set -e
    seconds=$(( $(date +%s) - start ))
    durations+=("$seconds")
    failed=()
    # CTest's closing list: "The following tests FAILED:" then "  12 - tst_x (Failed)".
    mapfile -t failed < <(sed -n '/^The following tests FAILED:/,$p' "$log" \
        | sed -nE 's/^[[:space:]]*[0-9]+ - ([^ ]+) \((.*)\).*/\1 (\2)/p')
    for name in "${failed[@]}"; do
        failures[$name]=$(( ${failures[$name]:-0} + 1 ))
    done
    summary="$(grep -E "tests passed, [0-9]+ tests failed out of" "$log" | tail -1 || true)"
    echo "run $run: ${seconds} s, ${summary:-no summary (see $log)}; load average $(cut -d' ' -f1-3 /proc/loadavg)"
    for name in "${failed[@]}"; do
        echo "    failed: $name"
    done
done

echo
echo "failures per test over $runs runs:"
if [ ${#failures[@]} -eq 0 ]; then
    echo "    none"
else
    for name in "${!failures[@]}"; do
        echo "    ${failures[$name]}  $name"
    done | sort -rn
fi
total=0
for seconds in "${durations[@]}"; do total=$((total + seconds)); done
echo "one suite run took $((total / runs)) s on average (${durations[*]} s)"
[ ${#failures[@]} -eq 0 ]
