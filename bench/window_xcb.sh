#!/usr/bin/env bash
# The real program as a user runs it: dmmlink on an X server (Xvfb, the xcb
# platform) mirroring a family-A stream on a pseudo-terminal, the log on, every
# frame a new display. 接続 is clicked with xdotool, as a person would.
#
#   bench/window_xcb.sh [SECONDS] [SPEEDUP] [RUNS]
#
# SECONDS (60) of CPU time of dmmlink and of the X server, read from
# /proc/PID/stat after a few seconds of warming up, as a share of one core;
# the program's peak resident memory (VmHWM) at the end; the frames the
# simulator sent meanwhile. SPEEDUP (1) multiplies the line rate (2400 bit/s,
# 17 frames/s). RUNS (1) repeats the whole measurement. With
# DMM_XCB_CALLGRIND=FILE the program runs under callgrind instead (figures
# then mean nothing; the profile goes to FILE). DMM_XCB_SHOT=FILE keeps a
# picture of the screen at the end, DMM_XCB_SMAPS=FILE the program's
# /proc/PID/smaps. DMM_XCB_ENV="NAME=VALUE ..." sets variables for the program
# alone, to try a platform setting.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build="$root/${BUILD_DIR:-build}"
seconds=${1:-60}
speedup=${2:-1}
runs=${3:-1}
baud=$((2400 * speedup))
hz=$(getconf CLK_TCK)

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
sys_ticks() { awk '{print $15}' "/proc/$1/stat"; }
# Voluntary context switches of every thread: how often the program went to
# sleep, which on a shared host costs more than most of what it does awake.
sleeps() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ {n += $2} END {print n + 0}'; }

run_once() {
  local work; work=$(mktemp -d)
  local pids=()
  cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
  trap cleanup RETURN

  # An X server of its own, on the first free display it reports.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
  local xvfb=$!
  pids+=($xvfb)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$work/display")"

  local burst=$(( speedup > 1 ? speedup : 1 ))
  "$build/tools/meter-sim/meter-sim" --family a --baud "$baud" --burst "$burst" --interval 0 --loop >"$work/sim" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/sim" ] && break; sleep 0.1; done
  local device; device=$(head -n1 "$work/sim")

  (cd "$work" && "$build/src/dmmlink" --create-log-table Bremladb.db >/dev/null)
  local runner=()
  [ -n "${DMM_XCB_CALLGRIND:-}" ] && runner=(valgrind --tool=callgrind --callgrind-out-file="$DMM_XCB_CALLGRIND")
  (cd "$work" && XDG_STATE_HOME="$work/state" QT_QPA_PLATFORM=xcb exec env ${DMM_XCB_ENV:-} "${runner[@]}" "$build/src/dmmlink" --port "1=$device") \
    >"$work/app.log" 2>&1 &
  local app=$!
  pids+=($app)

  # The window, then a click on 接続: it sits 190 pixels left of the
  # window's right edge in the client area's top row (client height 418).
  local id=""
  for _ in $(seq 600); do
    id=$(xdotool search --onlyvisible --name 'Gavrel' 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || { echo "no window"; cat "$work/app.log"; return 1; }
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$id")"
  xdotool mousemove $((X + WIDTH - 190 + 40)) $((Y + HEIGHT - 418 + 15)) click 1
  # valgrind runs the program under another name: measure the process itself.
  local pid=$app
  [ -n "${DMM_XCB_CALLGRIND:-}" ] && pid=$(pgrep -P "$app" | head -n1 || echo "$app")

  sleep 5 # start-up and the first rows are not what this measures
  local a0 x0 t0 w0 w1
  local s0 s1
  a0=$(ticks "$pid"); s0=$(sys_ticks "$pid"); x0=$(ticks "$xvfb"); w0=$(sleeps "$pid"); t0=$(date +%s.%N)
  sleep "$seconds"
  local a1 x1 t1
  a1=$(ticks "$pid"); s1=$(sys_ticks "$pid"); x1=$(ticks "$xvfb"); w1=$(sleeps "$pid"); t1=$(date +%s.%N)
  local hwm; hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
  # DMM_XCB_SHOT=FILE: the screen at the end, to see that the window mirrored the meter.
  [ -n "${DMM_XCB_SHOT:-}" ] && import -window root "$DMM_XCB_SHOT"
  # DMM_XCB_SMAPS=FILE: where the program's resident memory is, mapping by mapping.
  [ -n "${DMM_XCB_SMAPS:-}" ] && cp "/proc/$pid/smaps" "$DMM_XCB_SMAPS"
  awk -v a=$((a1 - a0)) -v k=$((s1 - s0)) -v x=$((x1 - x0)) -v hz="$hz" -v t0="$t0" -v t1="$t1" -v hwm="$hwm" -v w=$((w1 - w0)) 'BEGIN {
    wall = t1 - t0
    printf "wall %.1f s: dmmlink %.2f%% of one core (%.2f%% in the kernel), Xvfb %.2f%%, together %.2f%%; dmmlink peak RSS %.1f MiB, %.0f sleeps/s\n",
      wall, 100 * a / hz / wall, 100 * k / hz / wall, 100 * x / hz / wall, 100 * (a + x) / hz / wall, hwm / 1024, w / wall }'
}

echo "family-A stream at $baud bit/s ($((baud / 140)) frames/s), dmmlink on Xvfb (xcb), $seconds s a run"
for _ in $(seq "$runs"); do run_once; done
