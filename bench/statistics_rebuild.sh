#!/usr/bin/env bash
# The whole-log statistics of a ten-million-row log table rebuilt in the
# background while the window stays responsive.
#
#   bench/statistics_rebuild.sh [RUNS] [ROWS]
#
# The first run makes build/bench/statistics-<ROWS>.db (about 390 MB for ten
# million rows, a minute or so); later runs reuse it. Each run starts the
# real window offscreen on that table with the window 統計 open and a meter's
# readings arriving twenty times a second, and prints how long the figures
# took, how late a 100 ms timer ever ran meanwhile and the process's CPU.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
runs=${1:-3}
rows=${2:-10000000}
for run in $(seq "$runs"); do
  echo "run $run:"
  "$build/bench/statistics-rebuild-probe" "$build/bench/statistics-$rows.db" "$rows" | sed 's/^/  /'
done
