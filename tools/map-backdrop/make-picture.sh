#!/usr/bin/env bash
# Regenerates the map's built-in pictures, manager/state/images/mapRussia.jpg
# (Russian names) and mapRussia_en.jpg (English names),
# from GSHHG coastlines, lakes and borders (Debian's gmt-gshhg-low) and DCW
# country outlines (gmt-dcw), both LGPL-3+, read out by GMT (gmt) and drawn
# by oxt-map-backdrop through the map state's own projection. The build
# uses the committed picture; run this after changing the projection, the
# towns (cities.txt) or the drawing, then commit the picture.
#
#     tools/map-backdrop/make-picture.sh [build folder]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-${OXT_BUILD_DIR:-$repo/build}}" && pwd)"
tool="$build/bin/oxt-map-backdrop"
images="$repo/manager/state/images"

for command in gmt "$tool"; do
    if ! command -v "$command" >/dev/null; then
        echo "$command is missing: tools/setup.sh installs gmt, gmt-gshhg-low and gmt-dcw; build oxt-map-backdrop first" >&2
        exit 1
    fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# GMT keeps a history file in the folder it runs in: let that be the scratch one.
cd "$work"
region="$("$tool" --print-region)"
step=0.05
echo "Reading GSHHG and DCW over $region ..."
# Land 1, ocean, lakes and ponds 0, islands in lakes land again.
gmt grdlandmask -R"$region" -I"$step" -Di -N0/1/0/1/0 -G"$work/mask.nc"
gmt grd2xyz "$work/mask.nc" -ZTLu > "$work/mask.u8"
size="$(gmt grdinfo "$work/mask.nc" -C | awk '{print $10 "x" $11}')"
gmt coast -R"$region" -Di -W -M > "$work/shore.txt"
gmt coast -R"$region" -Di -N1 -M > "$work/borders.txt"
gmt coast -ERU -M > "$work/russia.txt"
for language in ru en; do
    out="$images/mapRussia.jpg"
    [ "$language" = ru ] || out="$images/mapRussia_$language.jpg"
    "$tool" --mask "$work/mask.u8" --mask-size "$size" --mask-region "$region" \
        --shore "$work/shore.txt" --borders "$work/borders.txt" --russia "$work/russia.txt" \
        --towns "$here/cities.txt" --language "$language" --output "$out"
    echo "Wrote $out"
done
