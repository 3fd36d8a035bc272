#!/usr/bin/env bash
# Builds what changed and runs the whole test suite (CTest, QtTest executables).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${OXT_BUILD_DIR:-$here/build}"

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${OXT_BUILD_TYPE:-RelWithDebInfo}"
fi
cmake --build "$build" --parallel "$(nproc)"
export QT_QPA_PLATFORM=offscreen
# Twice as many tests as cores: most of a test's time goes waiting for a
# service, a socket or a timer, and with one test a core the cores stand idle
# half the time (on two cores the suite took 766 s at two tests at once, 447 s
# at four). A test must hold on a loaded machine anyway.
ctest --test-dir "$build" --output-on-failure --parallel "${OXT_TEST_JOBS:-$(($(nproc) * 2))}" "$@"
