#!/usr/bin/env bash
# Kill trials of the log's crash recovery: TRIALS times (20), a program logs
# RATE readings a second (1000) into a log table with the program's commit
# timer and is killed with SIGKILL at a random moment 0.5 to 6 s in. The next
# start must find every row logged at least one second before the kill, in
# order and without a gap, and the table file byte for byte as it was.
#   cmake --build build --target log-crash-writer dmmlink && bench/kill_trials.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build="$PWD/${BUILD_DIR:-build}"
trials=${1:-20}
rate=${2:-1000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME="$work/state"
"$build/src/dmmlink" --create-log-table "$work/Bremladb.db" >/dev/null
before=$(sha256sum <"$work/Bremladb.db")
failed=0
for trial in $(seq "$trials"); do
  coproc writer { exec "$build/bench/log-crash-writer" write "$work/Bremladb.db" "$rate"; }
  read -r ready _ <&"${writer[0]}"
  [ "$ready" = ready ] || { echo "trial $trial: the writer did not start"; exit 1; }
  sleep "$(awk -v r=$RANDOM 'BEGIN { printf "%.3f", 0.5 + r / 32767 * 5.5 }')"
  kill_ms=$(date +%s%3N)
  kill -9 "$writer_PID"
  wait "$writer_PID" 2>/dev/null || true
  printf 'trial %2d: ' "$trial"
  "$build/bench/log-crash-writer" check "$kill_ms" || failed=$((failed + 1))
  [ "$(sha256sum <"$work/Bremladb.db")" = "$before" ] || { echo "trial $trial: the table file changed"; failed=$((failed + 1)); }
done
echo "$((trials - failed)) of $trials trials recovered every row logged a second before the kill; table file unchanged"
[ "$failed" -eq 0 ]
