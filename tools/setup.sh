#!/usr/bin/env bash
# Installs every Debian package the system needs and builds it into build/.
# Safe to run again: packages already present are skipped, the build is incremental.
#   tools/setup.sh [--no-build | --build-only] [-DNAME=VALUE ...]
# The -D options go to the configure step (CI's: -DOXT_WERROR=ON).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${OXT_BUILD_DIR:-$here/build}"
install_packages=1 build_tree=1
usage() {
    echo "usage: $0 [--no-build | --build-only] [-DNAME=VALUE ...]" >&2
    exit 2
}
case "${1:-}" in
    --no-build) build_tree=0; shift ;;
    --build-only) install_packages=0; shift ;;
esac
configure_options=()
for option in "$@"; do
    case "$option" in
        -D?*) configure_options+=("$option") ;;
        *) usage ;;
    esac
done

build() {
    # With nothing in the compiler cache (a fresh machine), ccache looks each
    # compile up by the compiler's dependency file (its depend mode) rather
    # than running the preprocessor over the unit first to look it up by that
    # output: about a second a unit, a hundred seconds of a two-core build, to
    # find nothing. A cache that holds compiles keeps that lookup, which finds
    # another clone's compiles of the same files (a unity unit names its files
    # by their paths in the clone).
    if [ -z "${CCACHE_DEPEND+set}" ] && command -v ccache >/dev/null &&
        [ "$(ccache --print-stats 2>/dev/null | awk '$1 == "files_in_cache" { print $2 }')" = 0 ]; then
        export CCACHE_DEPEND=true
        echo "The compiler cache is empty: ccache in its depend mode."
    fi
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${OXT_BUILD_TYPE:-RelWithDebInfo}" \
        "${configure_options[@]}"
    cmake --build "$build" --parallel "$(nproc)"
    echo "Built into $build"
}
if [ "$install_packages" -eq 0 ]; then
    build
    exit 0
fi

# The build's and the tests' packages are debian/control's Build-Depends (one
# line each; debhelper-compat is debhelper's), so that the packages build from
# the same list; the tools that build, check and install those packages follow.
mapfile -t packages < <(
    sed -n '/^Build-Depends:/,/^[^ ]/{/^ /p}' "$here/debian/control" |
        sed -e 's/^ *//' -e 's/[ ,(<].*$//' -e 's/^debhelper-compat$/debhelper/' | grep -v '^$'
)
packages+=(
    build-essential devscripts lintian fakeroot dpkg-dev
)
# lld links the test programs much faster than the default linker (the build
# takes it when it is there).
packages+=(lld)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing ${#missing[@]} packages: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
else
    echo "All packages are installed."
fi

[ "$build_tree" -eq 0 ] || build
