#!/usr/bin/env bash
# Configures and builds into ./build (Release unless BUILD_TYPE says otherwise).
# Arguments go to CMake's configure step. BUILD_TARGETS="dmmlink meter-sim"
# builds only those targets (and what they need); unset, everything.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
# A configured tree is configured again only when asked to (options, a build
# type) or when a CMake file changed since, which Ninja's own build.ninja rule
# knows: a warm build then costs milliseconds, not a second of CMake.
if [ $# -gt 0 ] || [ -n "${BUILD_TYPE:-}" ] || [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" "$@" >/dev/null
else
  cmake --build "$build_dir" --target build.ninja >/dev/null
fi

# CMake 3.25 re-runs moc for a target only when a header it scanned before
# changes, so a Q_OBJECT header that arrives later (a merge, a new file) would
# link with its signals undefined. A target's autogen info is rewritten only
# when its sources change: then make its moc step run again.
# (Plain parameter expansion: a dirname per target cost a warm start most of
# its second.)
while IFS= read -r -d '' info; do
  autogen_dir=${info%/*}                               # .../CMakeFiles/NAME_autogen.dir
  target_dir=${autogen_dir%/*}                         # .../CMakeFiles
  name=${autogen_dir##*/}
  stamp="${target_dir%/*}/${name%.dir}/timestamp"
  if [ -e "$stamp" ] && [ "$info" -nt "$stamp" ]; then rm -f "$stamp"; fi
done < <(find "$build_dir" -path '*_autogen.dir/AutogenInfo.json' -print0)

read -r -a targets <<<"${BUILD_TARGETS:-}"
cmake --build "$build_dir" -j"$(nproc)" ${targets[@]+--target "${targets[@]}"}
