#!/usr/bin/env bash
# Takes the manual's pictures (help/images/*.png) again from the programs'
# look modes, in Russian, under Xvfb. Run it after a build when a window the
# manual shows has changed; the next build renders Help.pdf with them.
#
#   help/refresh-screenshots.sh [picture ...]
#
# Without arguments it takes them all; with names (main-window, archive, ...)
# only those. It needs xvfb-run, and gstreamer's RTSP server and ffmpeg for
# the two video pictures. A picture whose look fails is left as it was, and
# the script ends with status 1 after saying which.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${OXT_BUILD_DIR:-$here/build}"
images="$here/help/images"
work="$(mktemp -d)"
trap 'stop_service; rm -rf "$work"' EXIT
export OXT_BINARY_DIR="$build"
export TZ="${TZ:-Europe/Moscow}"
export LANG=ru_RU.UTF-8
export APPDATA="$work/appdata"
unset DBUS_SESSION_BUS_ADDRESS
translations="$build/bin/Translations"
failed=()

wanted() {
    [ "${#chosen[@]}" -eq 0 ] && return 0
    local name
    for name in "${chosen[@]}"; do
        [ "$name" = "$1" ] && return 0
    done
    return 1
}
chosen=("$@")

xvfb() {
    xvfb-run -a -s "-screen 0 1600x1000x24" "$@"
}

# keep NAME FILE: FILE becomes help/images/NAME.png.
keep() {
    if [ -s "$2" ]; then
        cp "$2" "$images/$1.png"
        echo "help/images/$1.png"
    else
        echo "help/images/$1.png: its look made no picture (${3:-see above})" >&2
        failed+=("$1")
    fi
}

# look NAME... -- ENV... COMMAND...: runs a test's look under Xvfb in its own folder.
look() {
    local names=()
    while [ "$1" != "--" ]; do
        names+=("$1")
        shift
    done
    shift
    local any=0 name
    for name in "${names[@]}"; do
        wanted "$name" && any=1
    done
    [ "$any" -eq 1 ] || return 1
    out="$work/${names[0]}"
    mkdir -p "$out"
    (cd "$out" && xvfb env "$@" > "$out/output.log" 2>&1) ||
        echo "${names[*]}: the look ended with an error (its output: $out/output.log)" >&2
    return 0
}

tests="$build/tests/bin"

if look main-window connections password add-device -- OXT_SCREENSHOT_DIR="$work/main-window" \
    "$tests/tst_mainformdock" look; then
    wanted main-window && keep main-window "$out/look-main-window.png"
    wanted connections && keep connections "$out/look-connections.png"
    wanted password && keep password "$out/look-password.png"
    wanted add-device && keep add-device "$out/look-add-device.png"
fi
if look devices-tab -- OXT_DEVICES_TAB_SCREENSHOT="$work/devices-tab/tab.png" \
    OXT_DEVICES_TAB_TRANSLATIONS="$translations" "$tests/tst_deviceconnectionswidget" look; then
    keep devices-tab "$out/tab.png"
fi
# Only the case that takes the picture: the others compare English texts.
if look channels-settings -- OXT_SCREENSHOT_DIR="$work/channels-settings" OXT_DEVICE_ACTIONS_LOOK_RUSSIAN=1 \
    "$tests/tst_deviceactionsfunctions" model14ChannelsReachTheInstrument; then
    keep channels-settings "$out/formchannelssettings-model14.png"
fi
if look trends -- OXT_TRENDS_LOOK_DIR="$work/trends" "$tests/tst_trendcontainers" look; then
    keep trends "$out/trends-tab.png"
fi
if look single-trends -- OXT_TRENDS_LOOK_DIR="$work/single-trends" "$tests/tst_formsingletrends" look; then
    keep single-trends "$out/single-trends.png"
fi
if look archive -- OXT_LOOK_FOLDER="$work/archive" OXT_ARCHIVE_LOOK_RUSSIAN=1 "$tests/tst_formarchivedisplay" \
    lookOverAWeek; then
    keep archive "$out/archive-week-events.png"
fi
if look report -- OXT_CHART_LOOK_DIR="$work/report" "$tests/tst_managerprintdialog" lookOverService; then
    keep report "$out/print-dialog-service.png"
fi
if look video-panel -- OXT_VIDEO_LOOK_DIR="$work/video-panel" OXT_VIDEO_LOOK_RUSSIAN=1 \
    "$tests/tst_videopanel" withoutServerConnection cellFollowsTheConnectionAndItsUnit look; then
    keep video-panel "$out/video-panel.png"
fi
if look video-archive -- OXT_VIDEO_LOOK_DIR="$work/video-archive" OXT_VIDEO_LOOK_RUSSIAN=1 \
    "$tests/tst_formvideoarchive" look; then
    keep video-archive "$out/video-archive.png"
fi

# The directories, the map and the administration windows look at a service
# of their own, on a data folder and ports of this run.
service=
stop_service() {
    if [ -n "$service" ]; then
        kill -TERM "$service" 2>/dev/null
        wait "$service" 2>/dev/null
        service=
    fi
}
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
start_service() {
    export OXT_DATA_DIR="$work/service"
    export OXT_CLIENTS_PORT="$(free_port)" OXT_KVT80_PORT="$(free_port)"
    export OXT_ADMIN_PASSWORD="look-$$"
    "$build/bin/OXTService" -e > "$work/service.log" 2>&1 &
    service=$!
    local waited=0
    until (exec 3<>"/dev/tcp/127.0.0.1/$OXT_CLIENTS_PORT") 2>/dev/null; do
        if ! kill -0 "$service" 2>/dev/null || [ "$waited" -ge 600 ]; then
            echo "OXTService did not listen for managers (its output: $work/service.log)" >&2
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
}
on_service() {
    xvfb "$@" --host 127.0.0.1 --port "$OXT_CLIENTS_PORT" --russian > "$work/$(basename "$1").log" 2>&1 ||
        echo "$(basename "$1") ended with an error (its output: $work/$(basename "$1").log)" >&2
}

if wanted directories || wanted brigade || wanted map || wanted users || wanted server-settings; then
    if start_service; then
        if wanted directories || wanted brigade; then
            mkdir -p "$work/directories"
            # The second run shows the devices the first one added.
            on_service "$build/bin/oxt-directories-look" --output "$work/directories"
            on_service "$build/bin/oxt-directories-look" --output "$work/directories"
            wanted directories && keep directories "$work/directories/trees.png"
            wanted brigade && keep brigade "$work/directories/brigade.png"
        fi
        if wanted map; then
            mkdir -p "$work/map"
            on_service "$build/bin/oxt-map-demo" --screenshot "$work/map/map.png"
            keep map "$work/map/map.png"
        fi
        if wanted users || wanted server-settings; then
            mkdir -p "$work/admin"
            on_service "$build/bin/oxt-admin-look" --output "$work/admin"
            wanted users && keep users "$work/admin/users.png"
            wanted server-settings && keep server-settings "$work/admin/settings.png"
        fi
        stop_service
    else
        for name in directories brigade map users server-settings; do
            wanted "$name" && failed+=("$name")
        done
    fi
fi

if [ "${#failed[@]}" -gt 0 ]; then
    echo "not refreshed: ${failed[*]} (the look outputs are in $work, kept)" >&2
    trap 'stop_service' EXIT
    exit 1
fi
