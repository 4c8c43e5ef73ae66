#!/usr/bin/env bash
# dmmlink --decode on a large capture: the decoding's CPU time apart from the
# writing of its lines, and the whole program for both line formats.
#
#   bench/decode_json.sh [MEGABYTES] [a|b]
#
# MEGABYTES (200) of a captured-like stream of the family (a) are written to
# build/bench/ once and kept. decode-stream-bench reads the capture through the
# headless decoder's session in this process: decoding alone, then with the
# JSON and the text lines written to /dev/null. Then dmmlink itself runs on it
# under /usr/bin/time, lines to /dev/null.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
megabytes=${1:-200}
family=${2:-a}
capture="$build/bench/capture-$family-${megabytes}MB.bin"
[ -s "$capture" ] || "$build/bench/decode-stream-bench" write "$capture" "$family" "$megabytes"
echo "capture $capture: $(stat -c %s "$capture") bytes, family $family"

out=$(mktemp)
measured=$(mktemp)
trap 'rm -f "$out" "$measured"' EXIT
"$build/bench/decode-stream-bench" measure "$capture" "$family" | tee "$measured"
frames=$(awk '/^decoding alone:/ { print $3 }' "$measured")
for format in json text; do
  args=(--decode "$family")
  [ "$format" = json ] && args+=(--json)
  /usr/bin/time -f "%U %S %e" -o "$out" "$build/src/dmmlink" "${args[@]}" "$capture" >/dev/null
  read -r user sys wall <"$out"
  awk -v what="dmmlink ${args[*]}:" -v f="$frames" -v u="$user" -v s="$sys" -v w="$wall" 'BEGIN {
    printf "%s %.2f s CPU (user %.2f, system %.2f; %.2f s wall): %.2f M frames/s of CPU\n", what, u + s, u, s, w, f / (u + s) / 1e6 }'
done
