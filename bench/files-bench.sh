#!/usr/bin/env bash
# Figures of the data files and the print preview, measured whole:
#  1. text export of a 1,000,000-row log (Google Benchmark, wall and CPU time),
#     side by side with the sqlite3 tool writing the same table as
#     tab-separated text (.mode tabs);
#  2. the print preview of a 100,000-row log (about 2,700 pages): time to the
#     first page on the screen and the resident memory of the whole process.
# Run it alone: the machine's other jobs distort the wall times.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake --build "$build" --target files_bench files_preview_open >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

echo "== text export, 1,000,000 rows"
DMM_BENCH_TABLE_COPY="$work/log1m.db" "$build/bench/files_bench" \
  --benchmark_filter='BM_TextExport' --benchmark_min_time=2 --benchmark_counters_tabular=true
table=$(sqlite3 "$work/log1m.db" "SELECT name FROM sqlite_master WHERE type='table'")
echo "== sqlite3 tool, .mode tabs, same table"
for i in 1 2 3; do
  /usr/bin/time -f "sqlite3 export: %e s wall, %U s user, %M KB max resident" \
    sqlite3 "$work/log1m.db" ".mode tabs" ".once $work/sqlite.txt" \
    "SELECT No, Time, \"DC/AC\", Value, Unit, AUTO FROM \"$table\" ORDER BY rowid"
done
echo "sqlite3 output: $(wc -l <"$work/sqlite.txt") lines, $(stat -c %s "$work/sqlite.txt") bytes"

echo "== report page rendering at 96 dpi (first page, and a page half a million rows into the 1,000,000-row log)"
"$build/bench/files_bench" --benchmark_filter='BM_ReportPage'

echo "== print preview, 100,000 rows"
"$build/bench/files_preview_open" --make "$work/log100k.db" 100000
for i in 1 2 3; do
  /usr/bin/time -f "preview process: %e s wall, %M KB max resident" \
    "$build/bench/files_preview_open" "$work/log100k.db"
done
