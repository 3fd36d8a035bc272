#!/usr/bin/env bash
# Builds the packages from a copy of the checkout, checks them the way Debian
# does (lintian, hardening, debug symbols, manual pages, a server package
# without graphical libraries), installs them with apt-get, starts the
# installed service in the foreground on a data folder of its own with a site
# configuration under /etc/oxt and logs in to it with the test client, starts
# the installed manager under Xvfb until its main window is there, then
# removes (the data stays) and purges (the data goes).
set -uo pipefail
source_dir="$1" build="$2"

skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "the packages are installed for real: root only (CI runs as root)"
# CI's machine is thrown away after the run; anyone else's is changed only
# when asked.
[ "${CI:-}" = true ] || [ "${OXT_PACKAGE_TEST:-}" = 1 ] ||
    skip "installs packages on this machine: runs in CI, or with OXT_PACKAGE_TEST=1"
for tool in dpkg-buildpackage dh lintian desktop-file-validate appstreamcli apt-get Xvfb xwininfo xdotool \
    hardening-check man readelf runuser; do
    command -v "$tool" >/dev/null || skip "$tool is missing (tools/setup.sh installs it)"
done
packages=(oxt-common oxt-service oxt-servercontroller oxt-manager)
for p in "${packages[@]}"; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -qE 'ok (installed|config-files)$'; then
        skip "the package $p is installed on this machine already; the test would remove it"
    fi
done
[ ! -e /var/lib/oxt ] || skip "/var/lib/oxt exists: the test's purge would delete its data"
[ ! -e /etc/oxt ] || skip "/etc/oxt exists: the test puts a site configuration there and takes it away"
peer="$build/bin/oxt-manager-peer"
[ -x "$peer" ] || { echo "FAIL: $peer is not built"; exit 1; }

user_existed=0
getent passwd oxt >/dev/null && user_existed=1
work="$build/debian-package"
rm -rf "$work"
mkdir -p "$work"
service_pid="" manager_pid="" xvfb_pid="" lintian_pid=""
# man-db rebuilds the index of every manual page on the machine when a package
# brings or takes pages (ten seconds each time); the test opens its pages by
# file, and the index is as before once the packages are purged, so the
# rebuilds are left out while it runs.
man_db_flag=/var/lib/man-db/auto-update
man_db_auto=0
if [ -e "$man_db_flag" ]; then
    man_db_auto=1
fi
cleanup() {
    for pid in $service_pid $manager_pid $xvfb_pid $lintian_pid; do kill "$pid" 2>/dev/null; done
    [ -z "$lintian_pid" ] || wait "$lintian_pid" 2>/dev/null
    rm -f /etc/oxt/ConfigurationOracle
    dpkg --purge "${packages[@]}" >/dev/null 2>&1
    rmdir /etc/oxt 2>/dev/null
    [ "$user_existed" -eq 1 ] || { userdel oxt 2>/dev/null; groupdel oxt 2>/dev/null; }
    rm -rf "$work"
    [ "$man_db_auto" -eq 0 ] || touch "$man_db_flag"
}
trap cleanup EXIT
[ "$man_db_auto" -eq 0 ] || rm -f "$man_db_flag"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { local what="$1"; shift; "$@" || fail "$what"; }

# A copy of the checkout without build folders (dpkg-buildpackage writes the
# packages beside the source folder).
mkdir -p "$work/src"
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    tar --null --ignore-failed-read -T - -cf -) | tar -C "$work/src" -xf -
started=$SECONDS
# The validators run below on the installed files; the debug symbols packages
# are made and checked, not installed. The packages hold the programs the
# suite ran: debian/rules packages this build folder rather than compiling
# them a second time.
# Compressed with gzip: xz takes a minute over the debug files for nothing.
if ! (cd "$work/src" && OXT_BUILD_TREE="$build" OXT_DEB_COMPRESSION=gzip DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" \
        dpkg-buildpackage -b -us -uc >"$work/build.log" 2>&1); then
    tail -40 "$work/build.log"
    echo "FAIL: dpkg-buildpackage"
    exit 1
fi
echo "dpkg-buildpackage took $((SECONDS - started)) s"
changes="$(ls "$work"/oxt_*.changes)"
debs=()
for p in "${packages[@]}"; do debs+=("$work/${p}"_*.deb); done

# The files the programs read beside themselves are in the packages: the
# channel dictionary (the service names the channels with it) is shared, the
# manual is the manager's.
in_package() { dpkg-deb -c "$1" | awk '{print $NF}' | grep -qx "$2"; }
check "oxt-common holds no channel dictionary" \
    in_package "$work"/oxt-common_*.deb ./usr/lib/oxt/ChannelsDescription/KVT80ChannelsDescription_ru
check "oxt-manager holds no manual" in_package "$work"/oxt-manager_*.deb ./usr/lib/oxt/Help.pdf

# lintian: no error and no warning; its information tags are shown too. It
# reads the package files only, and runs while the packages are installed and
# tried (which mostly wait on the programs); its verdict is taken at the end.
lintian_started=$SECONDS
(lintian --fail-on error,warning --display-info --tag-display-limit 0 "$changes" >"$work/lintian.log" 2>&1
    echo $? >"$work/lintian.code"
    echo $((SECONDS - lintian_started)) >"$work/lintian.seconds") &
lintian_pid=$!

# A server needs no display: neither the service nor what it depends on of
# ours asks for a graphical library, by package or by the libraries the
# binaries load.
gui_packages='libqt5(gui|widgets|multimedia[a-z]*|webkit|svg|opengl|printsupport)5|libx11|libxcb|libgl1|libegl|libqwt|qtwayland|libqt5keychain'
for p in oxt-service oxt-common; do
    depends="$(dpkg-deb -f "$work/${p}"_*.deb Depends)"
    check "$p depends on a graphical library: $depends" bash -c "! grep -qE '$gui_packages' <<<\"\$1\"" _ "$depends"
done
mkdir -p "$work/contents"
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$work/contents"; done
for binary in usr/lib/oxt/OXTService usr/lib/oxt/libOXTCore.so; do
    needed="$(readelf -d "$work/contents/$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')"
    check "$binary loads a graphical library: $needed" bash -c "! grep -qE 'libQt5(Gui|Widgets|Multimedia|WebKit|Svg)|libX11|libGL|libqwt' <<<\"\$1\"" _ "$needed"
done
check "the server package carries the tray controller" bash -c "! dpkg-deb -c $work/oxt-service_*.deb | grep -qE 'OXTServerController|xdg/autostart'"

# Every shipped binary can be debugged: its debug file, found by its build id,
# is in one of the debug symbols packages.
ddeb_files="$work/ddeb-files"
for ddeb in "$work"/oxt-*-dbgsym_*.*deb; do dpkg-deb -c "$ddeb" | awk '{print $NF}'; done >"$ddeb_files"
binaries=0
while IFS= read -r -d '' file; do
    readelf -h "$file" >/dev/null 2>&1 || continue
    binaries=$((binaries + 1))
    id="$(readelf -n "$file" | sed -n 's/.*Build ID: *\([0-9a-f]*\).*/\1/p')"
    check "${file#"$work/contents"} has no build id" test -n "$id"
    [ -n "$id" ] && check "no debug symbols package holds the debug file of ${file#"$work/contents"}" \
        grep -qx "./usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" "$ddeb_files"
done < <(find "$work/contents" -type f -print0)
echo "debug files checked for $binaries binaries"
check "no shipped binary found" test "$binaries" -ge 9

# A site configuration under /etc/oxt, written as an administrator's default
# umask leaves it (readable by every user): the export's settings with the
# database password. The package takes it over as root:oxt 0640.
mkdir -p /etc/oxt
oracle_site=/etc/oxt/ConfigurationOracle
(umask 022 && printf '{"host": "oracle.example.invalid", "user": "oxt", "password": "package-test-secret"}\n' >"$oracle_site")

# What the install enables besides the service, with the Recommends apt
# installs by default (QtWebKit's geoclue brings ModemManager, avahi and
# wpa_supplicant with it on a fresh machine).
enabled_units() { find /etc/systemd/system -path '*.wants/*' -o -path '*.requires/*' | sed 's|.*/||' | sort -u; }
units_before="$(enabled_units)"
step=$SECONDS
if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o APT::Install-Recommends=true "${debs[@]}" \
        >"$work/install.log" 2>&1; then
    tail -20 "$work/install.log"
    echo "FAIL: apt-get install"
    exit 1
fi
echo "apt-get install took $((SECONDS - step)) s"
newly_enabled="$(comm -13 <(echo "$units_before") <(enabled_units) | grep -vx 'oxt-service.service')"
echo "units the install enabled besides oxt-service: ${newly_enabled:-none}" | tr '\n' ' '
echo

check "the export's settings are readable by others after the install: $(stat -c '%a %U:%G' "$oracle_site")" \
    test "$(stat -c '%a %U:%G' "$oracle_site")" = "640 root:oxt"
check "the service's account cannot read the export's settings" runuser -u oxt -- test -r "$oracle_site"
check "another account can read the export's settings" runuser -u nobody -- test ! -r "$oracle_site"

# The manual pages open, and the unit names the service's.
for page in /usr/share/man/man8/OXTService.8.gz /usr/share/man/man1/OXTManager.1.gz \
    /usr/share/man/man1/OXTServerController.1.gz; do
    name="$(basename "$page" | cut -d. -f1)"
    shown="$(MANPAGER=cat MANWIDTH=80 man -l "$page" 2>&1)"
    check "man -l $page: $(head -3 <<<"$shown")" bash -c "grep -q '^NAME' <<<\"\$1\" && grep -q '$name' <<<\"\$1\"" _ "$shown"
done
service_manual="$(MANPAGER=cat MANWIDTH=80 man -l /usr/share/man/man8/OXTService.8.gz 2>/dev/null)"
for switch in -e -i -u -t -v -h -p -r; do
    check "the service's manual page does not explain $switch" \
        grep -qE -- "(^ +|, )$switch, -[a-z]+" <<<"$service_manual"
done
check "the unit does not name its manual page" grep -qx 'Documentation=man:OXTService(8)' \
    /lib/systemd/system/oxt-service.service
if command -v systemd-analyze >/dev/null; then
    check "systemd-analyze verify: $(systemd-analyze verify /lib/systemd/system/oxt-service.service 2>&1)" \
        systemd-analyze verify /lib/systemd/system/oxt-service.service
    security="$(systemd-analyze security --offline=true /lib/systemd/system/oxt-service.service 2>&1 | tail -1)"
    echo "systemd-analyze security of the packaged unit: $security"
fi

# Built with Debian's hardening flags: the network daemon and the core
# library that parses every peer's frames. Control flow protection is not
# among Debian 12's default flags (dpkg-buildflags gives no -fcf-protection).
# hardening-check counts a binary as fortified by the protected calls it
# finds; where the compiler proved every call safe and left none to protect
# ("no, only unprotected functions found"), the binary's debug file shows
# whether glibc's fortified headers were compiled in.
fortified() {
    local report id debug lines
    report="$(hardening-check --nocfprotection --quiet "$1" 2>&1)"
    grep -q 'Fortify Source functions: no' <<<"$report" || return 0
    id="$(readelf -n "$1" | sed -n 's/.*Build ID: *\([0-9a-f]*\).*/\1/p')"
    debug="$work/debug/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
    [ -n "$id" ] && [ -f "$debug" ] || return 1
    lines="$(readelf --debug-dump=line "$debug" "$work"/debug/usr/lib/debug/.dwz/*/*.debug 2>/dev/null)"
    grep -qE '(stdio2|string_fortified|socket2|fcntl2|poll2|wchar2|select2)\.h' <<<"$lines"
}
mkdir -p "$work/debug"
for ddeb in "$work"/oxt-*-dbgsym_*.*deb; do dpkg-deb -x "$ddeb" "$work/debug"; done
for binary in /usr/lib/oxt/OXTService /usr/lib/oxt/libOXTCore.so; do
    check "hardening-check $binary: $(hardening-check --nocfprotection --quiet "$binary" 2>&1 | tr '\n' ' ')" \
        hardening-check --nocfprotection --nofortify --quiet "$binary"
    check "$binary was not compiled with _FORTIFY_SOURCE" fortified "$binary"
done

check "desktop-file-validate" desktop-file-validate /usr/share/applications/ru.oxt.manager.desktop \
    /etc/xdg/autostart/oxt-servercontroller.desktop
check "appstreamcli validate" appstreamcli validate --no-net /usr/share/metainfo/ru.oxt.manager.metainfo.xml
check "no system user oxt" bash -c "getent passwd oxt >/dev/null"
check "/var/lib/oxt is not the user oxt's" test "$(stat -c %U /var/lib/oxt 2>/dev/null)" = oxt
check "no unit in /lib/systemd/system" test -f /lib/systemd/system/oxt-service.service
check "the unit is not enabled" test -L /etc/systemd/system/multi-user.target.wants/oxt-service.service
check "the unit runs another program" grep -qx 'ExecStart="/usr/lib/oxt/OXTService" -e' \
    /lib/systemd/system/oxt-service.service
# -i finds the package's unit and writes no second one.
mkdir -p "$work/units"
output="$(OXT_SYSTEMD_UNIT_DIR="$work/units" /usr/bin/OXTService -i 2>&1)"
check "-i with the package's unit: $output" grep -q "The package installed the unit" <<<"$output"
check "-i wrote a second unit" test ! -e "$work/units/oxt-service.service"

listing_before="$(find /usr/lib/oxt | sort)"

# Polls the condition "$@" until it holds, for at most $2 seconds or until
# the process $1 has ended (then the condition's last answer counts).
wait_until() {
    local pid="$1" deadline=$((SECONDS + $2))
    shift 2
    until "$@"; do
        if ! kill -0 "$pid" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
            "$@"
            return
        fi
        sleep 0.2
    done
}

# Whether the program running as $1 looks for $2 beside itself and finds it
# there: the folder a program reads its side files from is the one its
# executable lies in, links resolved.
found_beside() {
    local folder
    folder="$(dirname "$(readlink -f "/proc/$1/exe")")"
    [ "$folder" = /usr/lib/oxt ] && [ -f "$folder/$2" ]
}

# The installed service in the foreground on a data folder of its own, on
# any free ports (0: the suite's own services and other tests keep theirs),
# learnt from its journal; the test client logs in to it. The export's
# settings are readable by every user again, as a careless edit leaves them:
# the service reads them from /etc/oxt and warns.
chmod 0644 "$oracle_site"
mkdir -p "$work/data"
OXT_DATA_DIR="$work/data" OXT_CLIENTS_PORT=0 OXT_KVT80_PORT=0 \
    OXT_ADMIN_PASSWORD=package-test /usr/bin/OXTService -e >"$work/service.log" 2>&1 &
service_pid=$!
wait_until "$service_pid" 120 \
    grep -qE "CServerManager: the clients listener (listens|cannot listen) on port" "$work/service.log"
clients_port="$(sed -n 's/.*CServerManager: the clients listener listens on port \([0-9][0-9]*\).*/\1/p' \
    "$work/service.log" | head -1)"
if [ -n "$clients_port" ]; then
    check "the installed service finds no channel dictionary beside itself" \
        found_beside "$service_pid" ChannelsDescription/KVT80ChannelsDescription_ru
    mkfifo "$work/peer.in"
    OXT_ADMIN_PASSWORD=package-test "$peer" --port "$clients_port" <"$work/peer.in" >"$work/peer.out" 2>&1 &
    peer_pid=$!
    exec 4>"$work/peer.in"
    check "the test client did not log in: $(head -3 "$work/peer.out")" \
        wait_until "$peer_pid" 120 grep -q '^ready' "$work/peer.out"
    exec 4>&-
    wait "$peer_pid"
else
    fail "the installed service did not listen: $(tail -5 "$work/service.log")"
fi
kill -TERM "$service_pid"
wait "$service_pid"
stopped=$?
check "the installed service did not stop cleanly (exit $stopped)" test "$stopped" -eq 0
service_pid=""
check "the service wrote no archive into its data folder" test -d "$work/data/R-7092"
check "the service did not warn of the readable export settings: $(grep -i oracle "$work/service.log" | head -3)" \
    grep -q "\"$oracle_site\" holds the Oracle password and every user of this machine may read it" "$work/service.log"
check "the service read no export settings from /etc/oxt" bash -c "test ! -e /usr/lib/oxt/ConfigurationOracle &&
    grep -rqs 'Oracle export inactive: the Qt SQL driver \"QOCI\"' '$work/data/Logs'"
check "the service's logs hold the export's password" bash -c "! grep -rqs package-test-secret '$work/data' '$work/service.log'"

# The installed manager on a display of its own (the suite's offscreen
# platform shows no window anyone could see) until its main window is mapped;
# then F1 asks for the manual, which the desktop's opener (a stand-in that
# notes what it was asked to open) must be given from beside the program.
# Xvfb picks a free display itself and names it once it takes clients: other
# tests on the machine start displays of their own at the same time.
Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp 5>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_until "$xvfb_pid" 60 grep -qs '^[0-9][0-9]*$' "$work/display"
display=":$(cat "$work/display" 2>/dev/null)"
mkdir -p "$work/home" "$work/runtime" "$work/opener"
chmod 0700 "$work/runtime"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"$OXT_OPENED"\n' >"$work/opener/xdg-open"
chmod 0755 "$work/opener/xdg-open"
export DISPLAY="$display"
env -u QT_QPA_PLATFORM HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" PATH="$work/opener:$PATH" \
    OXT_OPENED="$work/opened" /usr/bin/OXTManager >"$work/manager.log" 2>&1 &
manager_pid=$!
# The main window by its title, once it is mapped and so on the screen.
window=""
main_window_shown() {
    window="$(xwininfo -root -tree 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "OXT .* 3\.0\.153\.1".*/\1/p' | head -1)"
    [ -n "$window" ] && xwininfo -id "$window" 2>/dev/null | grep -q "Map State: IsViewable"
}
wait_until "$manager_pid" 120 main_window_shown || window=""
check "the installed manager showed no main window: $(tail -5 "$work/manager.log")" test -n "$window"
if [ -n "$window" ]; then
    check "the installed manager finds no manual beside itself" found_beside "$manager_pid" Help.pdf
    xdotool windowfocus --sync "$window" key F1
    wait_until "$manager_pid" 60 test -s "$work/opened"
    check "Help (F1) did not open the manual beside the manager: $(cat "$work/opened" 2>/dev/null)" \
        grep -qx 'file:///usr/lib/oxt/Help.pdf' "$work/opened"
fi
kill "$manager_pid" "$xvfb_pid" 2>/dev/null
wait "$manager_pid" "$xvfb_pid" 2>/dev/null
manager_pid="" xvfb_pid=""
unset DISPLAY

check "the programs wrote into /usr/lib/oxt" test "$(find /usr/lib/oxt | sort)" = "$listing_before"

# Data the service keeps in /var/lib/oxt.
runuser -u oxt -- mkdir -p /var/lib/oxt/R-7092
runuser -u oxt -- touch /var/lib/oxt/R-7092/kept

step=$SECONDS
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq "${packages[@]}" >"$work/remove.log" 2>&1 ||
    fail "apt-get remove: $(tail -5 "$work/remove.log")"
check "remove left /usr/lib/oxt" test ! -e /usr/lib/oxt
check "remove left /usr/bin/OXTService" test ! -e /usr/bin/OXTService
check "remove left the unit" test ! -e /lib/systemd/system/oxt-service.service
check "remove deleted the data" test -f /var/lib/oxt/R-7092/kept
check "remove deleted the user oxt" bash -c "getent passwd oxt >/dev/null"

# dpkg, as apt knows packages that were installed from files only while they
# are installed: a removed package without configuration files is gone for it.
rm -f "$oracle_site"
dpkg --purge "${packages[@]}" >"$work/purge.log" 2>&1 ||
    fail "dpkg --purge: $(tail -5 "$work/purge.log")"
check "purge left /var/lib/oxt" test ! -e /var/lib/oxt
check "purge left the unit enabled" test ! -e /etc/systemd/system/multi-user.target.wants/oxt-service.service
check "purge left the autostart entry" test ! -e /etc/xdg/autostart/oxt-servercontroller.desktop
check "purge left /etc/oxt" test ! -e /etc/oxt
for p in "${packages[@]}"; do
    check "$p is still known to dpkg" bash -c "! dpkg-query -W -f='\${Status}' $p 2>/dev/null | grep -qE 'ok (installed|config-files)\$'"
done
echo "remove and purge took $((SECONDS - step)) s"

step=$SECONDS
wait "$lintian_pid"
lintian_pid=""
echo "lintian took $(cat "$work/lintian.seconds" 2>/dev/null) s (waited $((SECONDS - step)) s for it at the end)"
grep -v '^N: ' "$work/lintian.log"
[ "$(cat "$work/lintian.code" 2>/dev/null)" = 0 ] || fail "lintian found errors or warnings"

echo "the whole test took $((SECONDS - started)) s"
if [ "$failures" -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "The packages build, pass lintian with no error, install, run, remove and purge as they should"
