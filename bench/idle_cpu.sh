#!/usr/bin/env bash
# CPU time of a program holding a port open on meter-sim, which sends a
# continuous family-A stream at 2400 bit/s, over a stretch of wall time.
#
#   bench/idle_cpu.sh [SECONDS] [-- COMMAND ARGS...]
#
# SECONDS defaults to 60. COMMAND defaults to the headless probe
# (build/bench/serial-idle-probe {} a SECONDS); "{}" in COMMAND is replaced by
# the simulator's device, e.g.
#   bench/idle_cpu.sh 60 -- build/src/dmmlink --decode a {}
# A COMMAND that does not end by itself is stopped with SIGTERM after SECONDS.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
seconds=${1:-60}
shift || true
[ "${1:-}" = "--" ] && shift

sim_out=$(mktemp)
"$build/tools/meter-sim/meter-sim" --family a --baud 2400 --interval 0 --loop >"$sim_out" &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null || true; rm -f "$sim_out"' EXIT
for _ in $(seq 50); do [ -s "$sim_out" ] && break; sleep 0.1; done
device=$(head -n1 "$sim_out")

limit=$seconds
if [ $# -eq 0 ]; then
  # The probe ends itself after SECONDS and reports the bytes it read.
  set -- "$build/bench/serial-idle-probe" {} a "$seconds" 2400
  limit=$((seconds + 10))
fi
cmd=()
for arg in "$@"; do cmd+=("${arg//\{\}/$device}"); done

echo "device $device; measuring: ${cmd[*]} for ${seconds} s"
out=$(mktemp)
log=$(mktemp)
/usr/bin/time -f "%U %S %e" -o "$out" timeout --preserve-status -s TERM "$limit" "${cmd[@]}" >"$log" 2>&1 || true
tail -n1 "$log"
read -r user sys wall < <(tail -n1 "$out")
rm -f "$out" "$log"
awk -v u="$user" -v s="$sys" -v w="$wall" \
  'BEGIN { printf "user %.2f s, system %.2f s, wall %.2f s: %.3f%% of one core\n", u, s, w, 100 * (u + s) / w }'
