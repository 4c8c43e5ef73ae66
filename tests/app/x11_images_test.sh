#!/usr/bin/env bash
# dmmlink on a real X server (Xvfb) sends its window's pixels on the X
# socket, not through a shared-memory segment: at the line rate that saves a
# round trip and a wake-up of the X reader thread with every update.
# DMMLINK_X_SHM=1 keeps Qt's shared memory; run first, it also shows that
# this server offers shared memory and that the probe sees a segment.
# Usage: x11_images_test.sh PATH/TO/dmmlink
set -euo pipefail
dmmlink=$(realpath "$1")
source "$(dirname "$(realpath "$0")")/x11_common.sh"
unset QT_XCB_NO_MITSHM DMMLINK_X_SHM

# Shared mappings an X server's segment shows up as in the client.
segments() { grep -cE '/memfd:|/SYSV' "/proc/$1/maps" || true; }
# Distinct colours in the window: more than a few once it has painted.
colours() { xwd -silent -id "$1" | convert xwd:- -format %k info: 2>/dev/null || echo 0; }
# until SECONDS COMMAND...: true once COMMAND succeeds, false after SECONDS.
until_true() {
  local tenths=$(($1 * 10)); shift
  for _ in $(seq "$tenths"); do "$@" && return 0; sleep 0.1; done
  return 1
}
has_segment() { [ "$(segments "$1")" -gt 0 ]; }
has_painted() { [ "$(colours "$1")" -gt 20 ]; }

DMMLINK_X_SHM=1 QT_QPA_PLATFORM=xcb "$dmmlink" 2>"$work/err-shm" &
app=$!
id=$(window_of "$app") || { echo "FAIL: no window with DMMLINK_X_SHM=1"; cat "$work/err-shm"; exit 1; }
until_true 60 has_segment "$app" || { echo "FAIL: no shared memory even when asked for; this probe cannot tell"; exit 1; }
echo "ok   DMMLINK_X_SHM=1: $(segments "$app") shared segment(s)"
stop

QT_QPA_PLATFORM=xcb "$dmmlink" 2>"$work/err" &
app=$!
id=$(window_of "$app") || { echo "FAIL: no window"; cat "$work/err"; exit 1; }
until_true 60 has_painted "$id" || { echo "FAIL: the window never painted"; exit 1; }
n=$(segments "$app")
[ "$n" -eq 0 ] || { echo "FAIL: the window painted through $n shared segment(s)"; grep -E '/memfd:|/SYSV' "/proc/$app/maps"; exit 1; }
echo "ok   default: painted ($(colours "$id") colours) with no shared segment"
stop
