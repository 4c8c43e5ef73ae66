#!/usr/bin/env bash
# How long `./run.sh demo` takes to its first painted window, as a new user
# meets it: cold (a fresh clone's build folder: configure and compile the
# programs the demo runs, no compiler cache) and warm (everything built, the
# same command again). The window is offscreen and quits after its first
# paint; the meter simulator starts and is stopped as in any demo.
#   bench/demo_start.sh [WARM_RUNS]      warm only (10 runs), into ./build
#   DEMO_COLD=1 bench/demo_start.sh      a cold run first, in a new folder
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen DMM_DEMO_DIR="$work/demo"
demo() { /usr/bin/time -f "%e" -o "$work/time" ./run.sh demo --quit-after-first-paint >/dev/null 2>"$work/err" \
  || { cat "$work/err"; exit 1; }; cat "$work/time"; }

if [ "${DEMO_COLD:-0}" = 1 ]; then
  export BUILD_DIR="$work/build" CCACHE_DISABLE=1
  echo "cold: $(demo) s (configure, build dmmlink and meter-sim, window)"
  echo "cold build steps: $(grep -c '^\[' "$work/err" || true)"
else
  ./run.sh --version >/dev/null 2>&1 # make sure the programs are built
fi
times=()
for _ in $(seq "$runs"); do times+=("$(demo)"); done
printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "warm: median %.2f s, min %.2f s, max %.2f s over %d runs\n", a[int((NR+1)/2)], a[1], a[NR], NR}'
