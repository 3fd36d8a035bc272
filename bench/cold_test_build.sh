#!/usr/bin/env bash
# What a cold build of the tests' side costs: the test support library, the
# simulator, a set of test programs from several folders and two benches,
# compiled and linked without the compiler cache on the given cores, once with
# every target compiled alike (-DOXT_LEAN_TESTS=OFF) and once as the build
# does by default (each test named below builds as a program of its own, as
# `--target tst_foo` does, not in its folder's batch program). The shipped
# libraries and programs they link are built first, through the cache (they
# are the same in both builds), and are not counted; the lean build's own
# precompiled headers are.
#   bench/cold_test_build.sh [-c CORES] [-j JOBS] [-k]
# -c: the cores to pin the counted build to (taskset list, default 0,1);
# -j: its parallel jobs (default 2); -k: keep the two build folders.
# Prints, for each build, its wall time and its compiler CPU time (user and
# system); the build folders' .ninja_log has the time of every file.
set -euo pipefail

cores=0,1 jobs=2 keep=0
while getopts "c:j:k" opt; do
    case "$opt" in
        c) cores="$OPTARG" ;;
        j) jobs="$OPTARG" ;;
        k) keep=1 ;;
        *) echo "usage: $0 [-c CORES] [-j JOBS] [-k]" >&2; exit 2 ;;
    esac
done

source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Inside the source folder (build*/ is ignored), so that the cache, whose
# paths are taken relative to it, serves the shipped libraries from another
# build of this checkout.
export CCACHE_BASEDIR="$source_dir" CCACHE_NOHASHDIR=true

counted=(OXTTestSupport kvt80sim
    tst_clientconnection tst_servicecontrollertrayicon tst_dbqueries tst_archivedaymerge
    tst_kvt80model14kernel tst_jsongraph tst_message tst_multithreadtcpserver tst_formusers
    tst_formarchive tst_channelschart tst_deviceconnectionswidget tst_mainform tst_formvideoarchive
    tst_trendcontainers tst_documentviewer tst_devicerequests tst_oxtservice tst_kvt80sim
    bench_archivemerge bench_devicestab)
# Everything the counted targets link that the packages ship, and their moc
# output.
prerequisites=(OXTService OXTManager OXTServerController OXTManagerCharts OXTManagerDevices
    OXTManagerArchive OXTManagerTrends OXTManagerMap OXTManagerWindow OXTServerControllerTray OXTServiceLib)
for target in "${counted[@]}"; do
    prerequisites+=("${target}_autogen")
done

folders=()
cleanup() {
    [ "$keep" -eq 1 ] || rm -rf "${folders[@]}"
}
trap cleanup EXIT

for lean in OFF ON; do
    build="$(mktemp -d "$source_dir/build-cold-$lean-XXXX")"
    folders+=("$build")
    # Without the moc steps' wait for the libraries the targets link where
    # CMake allows.
    cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DOXT_LEAN_TESTS=$lean -DCMAKE_AUTOGEN_ORIGIN_DEPENDS=OFF >/dev/null
    cmake --build "$build" --parallel "$(nproc)" --target "${prerequisites[@]}" >"$build/prerequisites.log"
    # The moc steps still wait for the libraries the targets link: what of
    # those is counted compiles again, and so do the lean build's
    # precompiled headers, which are part of what it costs.
    for target in OXTTestSupport kvt80sim oxt_precompiled_lean oxt_precompiled_test; do
        find "$build" -path "*/CMakeFiles/$target.dir/*" \( -name '*.o' -o -name '*.gch' \) -delete
    done
    CCACHE_DISABLE=1 /usr/bin/time -f "%e %U %S" -o "$build/time" \
        taskset -c "$cores" ninja -C "$build" -j "$jobs" "${counted[@]}" >"$build/counted.log"
    read -r wall user sys <"$build/time"
    steps=$(grep -c '^\[' "$build/counted.log" || true)
    echo "OXT_LEAN_TESTS=$lean: $steps steps, wall $wall s, CPU $user s user + $sys s system (cores $cores, -j$jobs)"
done
[ "$keep" -eq 0 ] || printf 'build folders kept: %s\n' "${folders[@]}"
