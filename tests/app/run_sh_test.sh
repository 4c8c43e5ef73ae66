#!/usr/bin/env bash
# ./run.sh ARGS passes the program's standard output through untouched: the
# set-up and the build speak on standard error, so `./run.sh --decode ...
# --json | jq` reads JSON only. The build tree is the one under test, whose
# dmmlink is built already: nothing is configured or compiled here.
# Usage: run_sh_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
out=$(mktemp)
trap 'rm -f "$out"' EXIT
env -u BUILD_TYPE -u BUILD_TARGETS BUILD_DIR="$2" "$1/run.sh" --version >"$out" 2>/dev/null
expected="dmmlink $("$2/src/dmmlink" --version | cut -d' ' -f2)"
if [ "$(cat "$out")" != "$expected" ] || [ "$(wc -l <"$out")" -ne 1 ]; then
  echo "FAIL: ./run.sh --version printed on standard output:"
  cat "$out"
  exit 1
fi
echo "ok   ./run.sh --version printed only: $expected"
