#!/usr/bin/env bash
# Installs every Debian package the system needs and builds it into build/.
# Safe to run again: packages already present are skipped, the build is incremental.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${OXT_BUILD_DIR:-$here/build}"

packages=(
    build-essential cmake ninja-build pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite libqt5serialport5-dev
    qtmultimedia5-dev libqt5multimedia5-plugins libqt5svg5-dev libqt5webkit5-dev
    qttools5-dev qttools5-dev-tools qttranslations5-l10n
    libqwt-qt5-dev
    libavformat-dev libavcodec-dev libavutil-dev libswscale-dev ffmpeg
    libquazip5-dev zlib1g-dev
    fonts-font-awesome fonts-dejavu-core
    libsystemd-dev systemd passwd qtkeychain-qt5-dev libssl-dev
    xvfb xauth socat python3 python3-pyftpdlib poppler-utils ccache clang
    python3-gi gir1.2-gst-rtsp-server-1.0 gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    gstreamer1.0-plugins-ugly gstreamer1.0-libav
    postgresql libqt5sql5-psql
    # The map picture's data and reader (tools/map-backdrop/make-picture.sh).
    gmt gmt-gshhg-low gmt-dcw
)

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

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${OXT_BUILD_TYPE:-RelWithDebInfo}"
cmake --build "$build" --parallel "$(nproc)"
echo "Built into $build"
