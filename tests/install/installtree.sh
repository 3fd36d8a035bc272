#!/usr/bin/env bash
# Installs the built tree into a throw-away DESTDIR and checks what an
# installed program needs: its files beside it, links in bin, the desktop's
# files, and its private libraries found beside it, not in the build folder.
set -uo pipefail
build="$1" prefix="$2" folder="$3"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! DESTDIR="$root" cmake --install "$build" >"$root/install.log" 2>&1; then
    tail -20 "$root/install.log"
    echo "FAIL: cmake --install"
    exit 1
fi
top="$root$prefix"
programs="$top/$folder"

for f in OXTService OXTServerController OXTManager libOXTCore.so libOXTClient.so libOXTManagerState.so \
         libOXTManagerWidgets.so libOXTManagerVideo.so libOXTManagerAdmin.so \
         Translations/oxtcore_ru.qm Translations/oxtserver_ru.qm Translations/oxtmanager_ru.qm \
         Translations/oxtservercontroller_ru.qm GeoService/GoogleMap.htm \
         ChannelsDescription/KVT80ChannelsDescription_ru Help.pdf \
         ../../share/applications/ru.oxt.manager.desktop ../../share/metainfo/ru.oxt.manager.metainfo.xml \
         ../../share/icons/hicolor/256x256/apps/oxt-manager.png \
         ../../share/icons/hicolor/32x32/apps/oxt-servercontroller.png; do
    [ -f "$programs/$f" ] || fail "$folder/$f is not installed"
done
[ -f "$root/etc/xdg/autostart/oxt-servercontroller.desktop" ] || fail "no autostart entry for the tray controller"
for p in OXTService OXTServerController OXTManager; do
    [ "$(readlink -f "$top/bin/$p")" = "$(readlink -f "$programs/$p")" ] || fail "bin/$p does not lead to $folder/$p"
done
# Qt's own catalogues are Qt's package's: no copy of them comes along.
if find "$programs/Translations" -name 'qt*.qm' | grep -q .; then
    fail "copies of Qt's translations are installed: $(find "$programs/Translations" -name 'qt*.qm')"
fi
# Nothing of the test or build folders comes along.
if find "$top" -name 'tst_*' -o -name 'bench_*' | grep -q .; then fail "tests or benchmarks are installed"; fi

# The private libraries are found beside the programs (by $ORIGIN), even with
# the build folder's copies still in place.
for p in OXTService OXTManager; do
    libs="$(env -u LD_LIBRARY_PATH ldd "$programs/$p")"
    if echo "$libs" | grep -q 'not found'; then fail "$p misses libraries: $(echo "$libs" | grep 'not found')"; fi
    if echo "$libs" | grep 'libOXT' | grep -qv "$programs/"; then
        fail "$p loads libraries from outside its folder: $(echo "$libs" | grep libOXT | grep -v "$programs/")"
    fi
done
# The installed service runs from the link in bin.
version="$(env -u LD_LIBRARY_PATH "$top/bin/OXTService" -v 2>&1)" || fail "the installed OXTService -v failed: $version"
echo "$version" | grep -q 'OXT Сервер' || fail "the installed OXTService -v printed: $version"

if [ "$failures" -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "The installed tree under $prefix is complete and its programs run from it"
