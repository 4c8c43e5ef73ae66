# Sourced first by the tests that run dmmlink on a real X server, with
# $dmmlink set: re-runs the calling test under its own Xvfb, then works in a
# folder of its own with a log table and the run files kept there. $app is
# the program being watched, ended on exit.
if [ -z "${DMM_X11_TEST_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" env DMM_X11_TEST_DISPLAY=1 "$0" "$@"
fi

work=$(mktemp -d)
app=""
cleanup() { if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; fi; rm -rf "$work"; }
trap cleanup EXIT
cd "$work"
# Run files (and a crashed run's question) stay in this test's folder.
export XDG_STATE_HOME="$work/state"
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
