#!/bin/sh
# Runs the service on a small tmpfs (root only) or, failing that, on a loop
# mounted ext4 image, and fills it while the service saves and stores.
#   tests/faults/disk-full.sh BUILD_DIR [SIZE_MB]
set -eu
build=${1:?usage: $0 BUILD_DIR [SIZE_MB]}
size=${2:-8}
mnt=$(mktemp -d /tmp/oxt-diskfull.XXXXXX)
image=
cleanup() {
    umount "$mnt" 2>/dev/null || true
    [ -n "$image" ] && rm -f "$image"
    rmdir "$mnt" 2>/dev/null || true
}
trap cleanup EXIT INT TERM
if ! mount -t tmpfs -o size=${size}m tmpfs "$mnt" 2>/dev/null; then
    image=$(mktemp /tmp/oxt-diskfull-image.XXXXXX)
    truncate -s ${size}M "$image"
    mkfs.ext4 -q "$image"
    mount -o loop "$image" "$mnt"
fi
df -h "$mnt"
"$build/tests/faults/oxt-faults" disk-full --root "$mnt/data" --autosave-ms 1000
