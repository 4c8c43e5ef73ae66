#!/usr/bin/env bash
# ./run.sh demo      build and start dmmlink on the bundled meter simulator
# ./run.sh [ARGS]    build and start dmmlink with ARGS passed through
set -euo pipefail
cd "$(dirname "$0")"
# Standard output is the program's own (--decode --json | jq): whatever the
# set-up and the build say goes to standard error.
# Only what is started here is built (./test.sh builds the rest).
./scripts/install-deps.sh >&2
bin=${BUILD_DIR:-build}
[ "${bin#/}" != "$bin" ] || bin="$PWD/$bin"

if [ "${1:-}" != "demo" ]; then
  BUILD_TARGETS=dmmlink ./scripts/build.sh >&2
  exec "$bin/src/dmmlink" "$@"
fi
shift
BUILD_TARGETS="dmmlink meter-sim" ./scripts/build.sh >&2

# The meter the demo plays follows --model as start-up reads the boxes: in
# box order, the last checked box that selects a family decides; Fennox and
# Gorlap raise the line to 19200 bit/s.
models=rendo
prev=""
for arg in "$@"; do
  case "$arg" in --model=*) models=${arg#--model=} ;; esac
  [ "$prev" = "--model" ] && models=$arg
  prev=$arg
done
models=",${models,,},"
family=a
baud=2400
for box in rendo:a vintra:a mistra:a nosk:b calvor:a bremla:b dessim:b fennox:b gorlap:b; do
  name=${box%:*}
  case "$models" in *",$name,"*|*",if$name,"*) family=${box#*:} ;; esac
done
case "$models" in *fennox*|*gorlap*) baud=19200 ;; esac

demo_dir="${DMM_DEMO_DIR:-$HOME/.local/share/dmmlink-demo}"
mkdir -p "$demo_dir"
cd "$demo_dir"
[ -f Bremladb.db ] || "$bin/src/dmmlink" --create-log-table Bremladb.db >&2 || true

sim_out=$(mktemp)
"$bin/tools/meter-sim/meter-sim" --family "$family" --baud "$baud" --loop >"$sim_out" &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null || true; rm -f "$sim_out"' EXIT
for _ in $(seq 50); do [ -s "$sim_out" ] && break; sleep 0.1; done
device=$(head -n1 "$sim_out")
echo "meter simulator (family $family) on $device; COM1 points at it. Click 接続 to connect." >&2
"$bin/src/dmmlink" --port "1=$device" "$@"
