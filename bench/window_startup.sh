#!/usr/bin/env bash
# Start-up of the whole program to its first painted window: dmmlink with the
# default model, "Bremladb" present in the working directory, offscreen,
# quitting right after the first paint. Runs it RUNS times (10) and prints the
# wall times from /usr/bin/time, then the median.
set -euo pipefail
cd "$(dirname "$0")/.."
bin="$PWD/${BUILD_DIR:-build}/src/dmmlink"
runs=${1:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$bin" --create-log-table Bremladb.db >/dev/null
export QT_QPA_PLATFORM=offscreen
"$bin" --quit-after-first-paint 2>/dev/null # warm the file cache once
times=()
for _ in $(seq "$runs"); do
  /usr/bin/time -f "%e %M" -o time.out "$bin" --quit-after-first-paint 2>/dev/null
  read -r wall rss <time.out
  times+=("$wall")
  echo "wall ${wall} s, max RSS ${rss} KiB"
done
printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "median %.3f s over %d runs\n", a[int((NR+1)/2)], NR}'
