# Sourced first by the tests that run dmmlink on a real X server, with
# $dmmlink set: starts an Xvfb of the test's own, then works in a folder of
# its own with a log table and the run files kept there. $app is the
# program being watched; it and the server end on exit.
#
# The server picks its display itself (-displayfd): the display number
# xvfb-run -a guesses from the lock files is not safe when tests run in
# parallel. -noreset: a server that resets when its last client leaves
# refuses the clients that come while it resets, and these tests start
# and end a client after another.
work=$(mktemp -d)
app=""
xserver=""
cleanup() {
  local status=$?
  if [ "$status" -ne 0 ] && [ -s "$work/xvfb.err" ]; then echo "Xvfb printed:"; cat "$work/xvfb.err"; fi
  if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; fi
  if [ -n "$xserver" ]; then kill "$xserver" 2>/dev/null || true; wait "$xserver" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.err" &
xserver=$!
# The number is written once the server accepts connections.
for _ in $(seq 600); do
  [ -s "$work/display" ] && break
  kill -0 "$xserver" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "FAIL: Xvfb did not start"; cat "$work/xvfb.err"; exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
unset XAUTHORITY
cd "$work"
# Run files (and a crashed run's question), settings and everything else a
# program keeps of the user's stay in this test's folder.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
"$dmmlink" --create-log-table Bremladb.db >/dev/null

# The mapped top-level window of process $1, once it is there (a loaded
# machine may take long to start it: only a failing run waits the minute).
window_of() {
  for _ in $(seq 600); do
    for id in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
      if xprop -id "$id" _NET_WM_PID 2>/dev/null | grep -qx "_NET_WM_PID(CARDINAL) = $1" \
         && xwininfo -id "$id" | grep -q "Map State: IsViewable"; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}

# Ends the program being watched and waits for it.
stop() { kill "$app"; wait "$app" 2>/dev/null || true; app=""; }
