#!/usr/bin/env bash
# A first look at OXTService: runs it in the foreground on a data folder of its
# own, with two simulated instruments dialling its instrument port: a model 14
# (address 5) and a model 7 (address 6), whose channel values change over time.
# Ctrl+C stops them all; the service saves its project on the way out.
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

# The instruments dial in once the service says it listens; a port that
# another program holds is named in the service's own line.
listening="CServerManager: the instrument listener listens on port $OXT_KVT80_PORT"
for _ in $(seq 1 600); do
    if grep -qF "$listening" "$service_log" 2>/dev/null; then break; fi
    if grep -q "CServerManager: the .* listener cannot listen" "$service_log" 2>/dev/null; then
        echo "OXTService cannot listen (see the line above): stop what holds the port, or choose others" \
             "with OXT_CLIENTS_PORT and OXT_KVT80_PORT" >&2
        exit 1
    fi
    if ! kill -0 "$service" 2>/dev/null; then
        echo "OXTService ended (see its output above)" >&2
        exit 1
    fi
    sleep 0.1
done
# Pressure swings across its limits once a minute, the weight ramps; the
# model 7's two channels follow a triangle and a square wave.
"$build/bin/oxt-kvt80-sim" --connect "127.0.0.1:$OXT_KVT80_PORT" --address 5 --model14 \
    --serial-number 1234005600070e00 --waveform 0=sine:0.7:0.3:60 --waveform 1=sawtooth:30:20:120 \
    > "$OXT_DATA_DIR/simulator-model14.log" 2>&1 &
simulators+=($!)
"$build/bin/oxt-kvt80-sim" --connect "127.0.0.1:$OXT_KVT80_PORT" --address 6 --model 7 \
    --serial-number 1234005600080700 --waveform 0=triangle:100:50:90 --waveform 1=square:10:5:30 \
    > "$OXT_DATA_DIR/simulator-model7.log" 2>&1 &
simulators+=($!)

password_file="$OXT_DATA_DIR/R-7092/Configurations/InitialAdministratorPassword"
echo
echo "OXTService listens for managers on port $OXT_CLIENTS_PORT and for instruments on $OXT_KVT80_PORT."
echo "Instruments dialling in: a model 14 at address 5 (serial 1234005600070e00) and a model 7 at"
echo "address 6 (serial 1234005600080700); add them as devices to see their values move."
echo "Data folder: $OXT_DATA_DIR (instrument traffic in simulator-model14.log and simulator-model7.log)."
if [ -n "${OXT_ADMIN_PASSWORD:-}" ]; then
    echo "Log in as \"${OXT_ADMIN_LOGIN:-admin}\" with the password from OXT_ADMIN_PASSWORD."
else
    echo "Log in as \"${OXT_ADMIN_LOGIN:-admin}\" with the password in $password_file"
    echo "(written on the first start; set OXT_ADMIN_PASSWORD before a first start to choose it)."
fi
echo "Ctrl+C stops the service."
wait "$service"
