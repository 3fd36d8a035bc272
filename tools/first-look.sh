#!/usr/bin/env bash
# A first look at OXTService: runs it in the foreground on a data folder of its
# own, with a simulated model 14 instrument dialling its instrument port.
# Ctrl+C stops both; the service saves its project on the way out.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${OXT_BUILD_DIR:-$here/build}"
export OXT_DATA_DIR="${OXT_DATA_DIR:-$build/first-look-data}"
export OXT_CLIENTS_PORT="${OXT_CLIENTS_PORT:-1335}"
export OXT_KVT80_PORT="${OXT_KVT80_PORT:-1338}"

for program in OXTService oxt-kvt80-sim; do
    if [ ! -x "$build/bin/$program" ]; then
        echo "$build/bin/$program is missing: run tools/setup.sh (or cmake --build $build) first" >&2
        exit 1
    fi
done
mkdir -p "$OXT_DATA_DIR"

"$build/bin/OXTService" -e &
service=$!
simulator=
stop() {
    [ -n "$simulator" ] && kill "$simulator" 2>/dev/null || true
    kill -TERM "$service" 2>/dev/null || true
    wait "$service" 2>/dev/null || true
}
trap stop INT TERM EXIT

# The instrument dials in once the service listens.
for _ in $(seq 1 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$OXT_KVT80_PORT") 2>/dev/null; then break; fi
    sleep 0.1
done
"$build/bin/oxt-kvt80-sim" --connect "127.0.0.1:$OXT_KVT80_PORT" --address 5 --model14 \
    --serial-number 123400560007000e > "$OXT_DATA_DIR/simulator.log" 2>&1 &
simulator=$!

password_file="$OXT_DATA_DIR/R-7092/Configurations/InitialAdministratorPassword"
echo
echo "OXTService listens for managers on port $OXT_CLIENTS_PORT and for instruments on $OXT_KVT80_PORT."
echo "Data folder: $OXT_DATA_DIR (simulator traffic in simulator.log)."
if [ -n "${OXT_ADMIN_PASSWORD:-}" ]; then
    echo "Log in as \"${OXT_ADMIN_LOGIN:-admin}\" with the password from OXT_ADMIN_PASSWORD."
else
    echo "Log in as \"${OXT_ADMIN_LOGIN:-admin}\" with the password in $password_file"
    echo "(written on the first start; set OXT_ADMIN_PASSWORD before a first start to choose it)."
fi
echo "Ctrl+C stops the service."
wait "$service"
