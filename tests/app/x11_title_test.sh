#!/usr/bin/env bash
# dmmlink on a real X server (Xvfb): the title the window manager is given
# (_NET_WM_NAME) is the model's own title exactly, with no program name
# appended. A model without a title (pardo) keeps an empty window title;
# Qt never hands the window manager an empty name and gives it the
# program's name instead (the legacy WM_NAME stays empty).
# Usage: x11_title_test.sh PATH/TO/dmmlink
set -euo pipefail
dmmlink=$(realpath "$1")
source "$(dirname "$(realpath "$0")")/x11_common.sh"

failures=0
# check MODEL NET_WM_NAME WM_NAME
check() {
  QT_QPA_PLATFORM=xcb "$dmmlink" --model "$1" 2>"$work/err-$1" &
  app=$!
  local id
  id=$(window_of "$app") || { echo "FAIL --model $1: no window"; cat "$work/err-$1"; failures=$((failures + 1)); return; }
  local net wm
  net=$(xprop -id "$id" _NET_WM_NAME)
  wm=$(xprop -id "$id" WM_NAME)
  if [ "$net" != "_NET_WM_NAME(UTF8_STRING) = \"$2\"" ] || [ "$wm" != "WM_NAME(STRING) = $3" ]; then
    echo "FAIL --model $1: $net / $wm"
    failures=$((failures + 1))
  else
    echo "ok   --model $1: $net / $wm"
  fi
  stop
}

check rendo 'Gavrel for Tarvisk_Ver.1.00' '"Gavrel for Tarvisk_Ver.1.00"'
check bremla 'Bremla Interface Program _Ver: 3.00' '"Bremla Interface Program _Ver: 3.00"'
check pardo 'dmmlink' ''
[ "$failures" -eq 0 ]
