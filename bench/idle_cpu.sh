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
# SPEEDUP=N in the environment sends the stream N times faster than the line
# (in bursts of N bytes, as bench/window_cpu.sh does).
#
# Two figures: the whole run under /usr/bin/time (start-up included, to
# 10 ms), and the steady stretch from the third second to the last, from the
# kernel's own count of the process's time on a processor (to the
# nanosecond), with its wake-ups a second and the lines it printed a second
# beside the frames the line carried.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
seconds=${1:-60}
shift || true
[ "${1:-}" = "--" ] && shift
speedup=${SPEEDUP:-1}
baud=$((2400 * speedup))

sim_out=$(mktemp)
"$build/tools/meter-sim/meter-sim" --family a --baud "$baud" --burst "$speedup" --interval 0 --loop >"$sim_out" &
sim_pid=$!
out=$(mktemp)
log=$(mktemp)
trap 'kill $sim_pid 2>/dev/null || true; rm -f "$sim_out" "$out" "$log"' EXIT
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

# Nanoseconds on a processor, voluntary wake-ups, lines of output and bytes
# read so far, and the time.
sample() {
  local pid=$1
  [ -d "/proc/$pid" ] || return 1
  echo "$(cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print s + 0 }')" \
       "$(awk '/^voluntary_ctxt_switches/ { print $2 }' /proc/"$pid"/status 2>/dev/null || echo 0)" \
       "$(wc -l <"$log")" "$(awk '/^rchar/ { print $2 }' /proc/"$pid"/io 2>/dev/null || echo 0)" \
       "$(date +%s.%N)"
}

echo "device $device at $baud bit/s; measuring: ${cmd[*]} for ${seconds} s"
/usr/bin/time -f "%U %S %e" -o "$out" timeout --preserve-status -s TERM "$limit" "${cmd[@]}" >"$log" 2>&1 &
time_pid=$!
pid=
for _ in $(seq 100); do
  timeout_pid=$(pgrep -P "$time_pid" | head -n1 || true)
  [ -n "$timeout_pid" ] && pid=$(pgrep -P "$timeout_pid" | head -n1 || true)
  [ -n "$pid" ] && break
  sleep 0.02
done
first=
last=
if [ -n "$pid" ] && [ "$seconds" -gt 4 ]; then
  sleep 3
  first=$(sample "$pid" || true)
  sleep $((seconds - 4))
  last=$(sample "$pid" || true)
fi
wait "$time_pid" || true

tail -n1 "$log"
read -r user sys wall < <(tail -n1 "$out")
awk -v u="$user" -v s="$sys" -v w="$wall" \
  'BEGIN { printf "whole run: user %.2f s, system %.2f s, wall %.2f s: %.3f%% of one core\n", u, s, w, 100 * (u + s) / w }'
if [ -n "$first" ] && [ -n "$last" ]; then
  # Family-A frames are 14 bytes: the bytes read in the stretch hold that
  # many frames, give or take the one cut at either end.
  echo "$first $last" | awk '{
    t = $10 - $5
    printf "steady %.1f s: %.4f%% of one core, %.1f wake-ups/s, %d lines for the %.1f frames in the %d bytes read\n",
           t, 100 * ($6 - $1) / 1e9 / t, ($7 - $2) / t, $8 - $3, ($9 - $4) / 14, $9 - $4 }'
fi
