#!/usr/bin/env bash
# CPU of the main window mirroring a family-A stream with the log grid
# following it, and the window's responsiveness.
#
#   bench/window_cpu.sh [SECONDS] [SPEEDUP] [REPEAT]
#
# meter-sim plays its family-A demonstration back to back at 2400 bit/s times
# SPEEDUP (1 = the meter's line rate; 100 = a hundred times faster, which a
# pseudo-terminal accepts). The window runs offscreen in this process, the
# port connected, for SECONDS (60). With REPEAT (1) the simulator sends each
# frame that many times in a row, as a real meter sends its display many
# times between two changes; the demonstration alone changes every frame.
# The last line scales each second by how fast the machine was in it (see
# below).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
seconds=${1:-60}
speedup=${2:-1}
repeat=${3:-1}
baud=$((2400 * speedup))

sim_out=$(mktemp)
# Faster than the line, the simulator writes bursts so its pacing keeps up.
burst=$(( speedup > 1 ? speedup : 1 ))
"$build/tools/meter-sim/meter-sim" --family a --baud "$baud" --burst "$burst" --interval 0 --repeat "$repeat" --loop >"$sim_out" &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null || true; rm -f "$sim_out"' EXIT
for _ in $(seq 50); do [ -s "$sim_out" ] && break; sleep 0.1; done
device=$(head -n1 "$sim_out")
echo "family-A stream at $baud bit/s ($((baud / 140)) frames/s) on $device; window for $seconds s"

# This host's speed changes from second to second (it is shared): the same
# fixed work can cost several times more in one second than in the next. A
# reference workload runs beside the window on the same processor, and each
# of the window's seconds is also scaled to the machine's best second.
cpu=$(( $(nproc) - 1 ))
probe_out=$(mktemp)
ref_out=$(mktemp)
trap 'kill $sim_pid 2>/dev/null || true; rm -f "$sim_out" "$probe_out" "$ref_out"' EXIT
taskset -c "$cpu" "$build/bench/cpu-reference" $((seconds + 1)) >"$ref_out" &
ref_pid=$!
taskset -c "$cpu" "$build/bench/window-load-probe" "$device" "$seconds" | tee "$probe_out"
wait $ref_pid
# The probe's first second is the reference's second one (start-up first).
awk -v seconds="$seconds" '
  NR == FNR { for (i = 1; i <= NF; ++i) ref[i] = $i; n = NF; next }
  /^seconds \(ms\):/ { for (i = 3; i <= NF; ++i) win[i - 2] = $i; m = NF - 2 }
  END {
    best = 1e9
    for (i = 2; i <= n; ++i) if (ref[i] < best) best = ref[i]
    total = 0; worst = 0
    for (i = 1; i <= m && i + 1 <= n; ++i) {
      total += win[i] * best / ref[i + 1]
      if (ref[i + 1] / best > worst) worst = ref[i + 1] / best
    }
    if (m > 0)
      printf "at the machine'"'"'s best speed: %.2f%% of one core (the reference work cost up to %.1fx its best in some seconds)\n", total / m / 10, worst
  }' "$ref_out" "$probe_out"
