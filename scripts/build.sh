#!/usr/bin/env bash
# Configures and builds into ./build (Release unless BUILD_TYPE says otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" "$@" >/dev/null

# CMake 3.25 re-runs moc for a target only when a header it scanned before
# changes, so a Q_OBJECT header that arrives later (a merge, a new file) would
# link with its signals undefined. A target's autogen info is rewritten only
# when its sources change: then make its moc step run again.
while IFS= read -r -d '' info; do
  autogen_dir=$(dirname "$info")                       # .../CMakeFiles/NAME_autogen.dir
  stamp="$(dirname "$(dirname "$autogen_dir")")/$(basename "$autogen_dir" .dir)/timestamp"
  if [ -e "$stamp" ] && [ "$info" -nt "$stamp" ]; then rm -f "$stamp"; fi
done < <(find "$build_dir" -path '*_autogen.dir/AutogenInfo.json' -print0)

cmake --build "$build_dir" -j"$(nproc)"
