#!/usr/bin/env bash
# A first look at OXTService: runs it in the foreground on a data folder of its
# own, with two simulated instruments dialling its instrument port: a model 14
# (address 5) and a model 7 (address 6), each with a week of archive recorded
# from its channels and going on live. Ctrl+C stops them all; the service saves
# its project on the way out.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${OXT_BUILD_DIR:-$here/build}"
export OXT_DATA_DIR="${OXT_DATA_DIR:-$build/first-look-data}"
export OXT_CLIENTS_PORT="${OXT_CLIENTS_PORT:-1335}"
export OXT_KVT80_PORT="${OXT_KVT80_PORT:-1338}"
# Longer than the service's pause (60 s) before it tries a port that was busy again.
listen_wait_s="${OXT_LISTEN_WAIT:-90}"

for program in OXTService oxt-kvt80-sim; do
    if [ ! -x "$build/bin/$program" ]; then
        echo "$build/bin/$program is missing: run tools/setup.sh (or cmake --build $build) first" >&2
        exit 1
    fi
done
mkdir -p "$OXT_DATA_DIR"

listening() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# A port that answers before the service runs belongs to another program.
for port in "$OXT_CLIENTS_PORT" "$OXT_KVT80_PORT"; do
    if listening "$port"; then
        echo "Port $port is already in use (another OXTService, or another program): stop it, or choose" \
             "other ports with OXT_CLIENTS_PORT and OXT_KVT80_PORT" >&2
        exit 1
    fi
done

service_log="$OXT_DATA_DIR/service-output.log"
"$build/bin/OXTService" -e > >(tee "$service_log") 2>&1 &
service=$!
simulators=()
stop() {
    for pid in "${simulators[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    kill -TERM "$service" 2>/dev/null || true
    wait "$service" 2>/dev/null || true
}
trap stop INT TERM EXIT

# The instruments dial in once the service listens for them.
echo "Waiting for OXTService to listen for instruments on port $OXT_KVT80_PORT ..."
waited=0
until listening "$OXT_KVT80_PORT"; do
    if ! kill -0 "$service" 2>/dev/null; then
        echo "OXTService ended before it listened for instruments (its output is above and in $service_log)" >&2
        exit 1
    fi
    if [ "$waited" -ge $((listen_wait_s * 10)) ]; then
        echo "OXTService does not listen for instruments on port $OXT_KVT80_PORT after $listen_wait_s s:" \
             "the port may be held by another program (see the service's log lines above and in" \
             "$service_log); stop it, or choose another port with OXT_KVT80_PORT" >&2
        exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
done
echo "OXTService listens for instruments on port $OXT_KVT80_PORT."

# Each instrument writes its week of archive at start (a few seconds), then dials in.
"$build/bin/oxt-kvt80-sim" --connect "127.0.0.1:$OXT_KVT80_PORT" --address 5 --model14 \
    --serial-number 1234005600070e00 > "$OXT_DATA_DIR/simulator-model14.log" 2>&1 &
simulators+=($!)
"$build/bin/oxt-kvt80-sim" --connect "127.0.0.1:$OXT_KVT80_PORT" --address 6 --model 7 \
    --serial-number 1234005600080700 > "$OXT_DATA_DIR/simulator-model7.log" 2>&1 &
simulators+=($!)

password_file="$OXT_DATA_DIR/R-7092/Configurations/InitialAdministratorPassword"
echo
echo "OXTService listens for managers on port $OXT_CLIENTS_PORT and for instruments on $OXT_KVT80_PORT."
echo "Instruments dialling in: a model 14 at address 5 (serial 1234005600070e00) and a model 7 at"
echo "address 6 (serial 1234005600080700), each with the archive of the last 7 days and today."
echo "Add them as devices in the manager; an interview period of 10 s (the device dialog's"
echo "\"Interview\" tab) shows their values move at every poll, and the archive reaches the"
echo "database within minutes."
echo "Data folder: $OXT_DATA_DIR (instrument traffic in simulator-model14.log and simulator-model7.log)."
if [ -n "${OXT_ADMIN_PASSWORD:-}" ]; then
    echo "Log in as \"${OXT_ADMIN_LOGIN:-admin}\" with the password from OXT_ADMIN_PASSWORD."
else
    echo "Log in as \"${OXT_ADMIN_LOGIN:-admin}\" with the password in $password_file"
    echo "(written on the first start; set OXT_ADMIN_PASSWORD before a first start to choose it):"
    echo "start the manager, double-click \"Local connection\" and type it when the manager asks."
fi
echo "Ctrl+C stops the service."
wait "$service"
