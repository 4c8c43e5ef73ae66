#!/usr/bin/env bash
# CPU of the main window mirroring a family-A stream with the log grid
# following it, and the window's responsiveness.
#
#   bench/window_cpu.sh [SECONDS] [SPEEDUP]
#
# meter-sim plays its family-A demonstration back to back at 2400 bit/s times
# SPEEDUP (1 = the meter's line rate; 100 = a hundred times faster, which a
# pseudo-terminal accepts). The window runs offscreen in this process, the
# port connected, for SECONDS (60).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
seconds=${1:-60}
speedup=${2:-1}
baud=$((2400 * speedup))

sim_out=$(mktemp)
# Faster than the line, the simulator writes bursts so its pacing keeps up.
burst=$(( speedup > 1 ? speedup : 1 ))
"$build/tools/meter-sim/meter-sim" --family a --baud "$baud" --burst "$burst" --interval 0 --loop >"$sim_out" &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null || true; rm -f "$sim_out"' EXIT
for _ in $(seq 50); do [ -s "$sim_out" ] && break; sleep 0.1; done
device=$(head -n1 "$sim_out")
echo "family-A stream at $baud bit/s ($((baud / 140)) frames/s) on $device; window for $seconds s"
"$build/bench/window-load-probe" "$device" "$seconds"
