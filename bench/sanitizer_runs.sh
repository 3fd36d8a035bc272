#!/bin/sh
# The load run under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# transport, kernel and client tests under ThreadSanitizer, each in a build
# folder of its own next to the sources. Started by hand; it takes a while.
# The client tests watch the mirror's locking between the GUI thread and the
# connection's dispatcher thread; the connection test runs the service program
# built with ThreadSanitizer too.
#
#   bench/sanitizer_runs.sh [load seconds] [instruments] [clients]
#
# Qt (Core, Test, Network, DBus) and glib are not built with ThreadSanitizer,
# so their own locking is not seen; bench/tsan-qt.supp silences reports that
# lie wholly inside them, and bench/lsan.supp the class registry that lives
# as long as the process.
# SANITIZE=address,undefined adds UBSan; with GCC 12 the service then crashes
# in its start sequence (the step loop's index is clobbered), so it is not
# the default.
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-120}
instruments=${2:-200}
clients=${3:-20}
jobs=${JOBS:-$(nproc)}

asan_dir="$source_dir/build-asan"
tsan_dir="$source_dir/build-tsan"

cmake -S "$source_dir" -B "$asan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=${SANITIZE:-address} -fno-omit-frame-pointer" >/dev/null
ninja -C "$asan_dir" -j "$jobs" OXTService load_run
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS=suppressions="$source_dir/bench/lsan.supp" \
    "$asan_dir/bench/load_run" "$seconds" "$instruments" "$clients"

cmake -S "$source_dir" -B "$tsan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
    -DOXT_TEST_TIMEOUT_FACTOR=8 >/dev/null
tests=$(cd "$source_dir/tests" && ls core/transport/tst_*.cpp core/kernels/tst_*.cpp service/host/tst_kernelmanager*.cpp \
    client/tst_clientdispatcher.cpp client/tst_clientconnection.cpp client/tst_clientshareddata.cpp \
    client/tst_connectionholder.cpp | sed 's|.*/||; s|\.cpp$||')
ninja -C "$tsan_dir" -j "$jobs" $tests
pattern=$(echo $tests | sed 's/ /$|^/g')
# ThreadSanitizer makes a test several times slower: the busiest transport
# tests take minutes on a loaded machine, so their bounds are scaled above.
TSAN_OPTIONS="suppressions=$source_dir/bench/tsan-qt.supp halt_on_error=0 second_deadlock_stack=1" \
    ctest --test-dir "$tsan_dir" -R "^$pattern\$" --output-on-failure -j "$jobs"
