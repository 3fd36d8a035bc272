#!/bin/sh
# Kills the service with SIGKILL at random moments while it reads a simulated
# model 14 and stores its archive, 20 times by default; see faultruns.cpp.
#   tests/faults/kill-restart.sh BUILD_DIR [--kills N] [--seed N] ...
set -eu
build=${1:?usage: $0 BUILD_DIR [options]}
shift
exec "$build/tests/faults/oxt-faults" kill-restart "$@"
