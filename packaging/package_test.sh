#!/usr/bin/env bash
# Builds the Debian package from the build tree (what `cpack -G DEB` gives a
# user) into a folder of its own and checks it: its files, its dependencies
# as dpkg-shlibdeps found them, that the unpacked programs run against the
# system's shared libraries, and that the desktop entry, the metainfo, the
# icons and the manual pages are what the desktop and Debian's tools expect.
# Usage: package_test.sh BUILD_DIR CPACK APP_ID
set -euo pipefail
build=$1 cpack=$2 id=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
fi
debs=("$work"/out/dmmlink_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { ls -l "$work/out"; echo "FAIL: no single dmmlink_*.deb"; exit 1; }
deb=${debs[0]}
echo "built $(basename "$deb")"

# Contents: exactly the programs, and the desktop's and Debian's files.
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort >"$work/files"
expected=(
  ./usr/bin/dmmlink
  ./usr/bin/meter-sim
  "./usr/share/applications/$id.desktop"
  "./usr/share/metainfo/$id.metainfo.xml"
  ./usr/share/man/man1/dmmlink.1.gz
  ./usr/share/man/man1/meter-sim.1.gz
)
for size in 16 32 48 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
if ! diff -u "$work/expected" "$work/files"; then
  fail "the package's files differ from the list above"
fi

# Dependencies from dpkg-shlibdeps: the system's own shared libraries.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libqt6serialport6 \
           libsqlite3-0 libqcustomplot; do
  grep -q "\b$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for pkg in fonts-noto-cjk qt6-translations-l10n; do
  grep -q "$pkg" <<<"$recommends" || fail "Recommends lacks $pkg: $recommends"
done
version=$(dpkg-deb -f "$deb" Version)

# The unpacked programs run on the system's libraries alone.
dpkg-deb -x "$deb" "$work/root"
root=$work/root
for program in dmmlink meter-sim; do
  if readelf -d "$root/usr/bin/$program" | grep -Eq 'RPATH|RUNPATH'; then
    fail "$program carries a library path of the build: $(readelf -d "$root/usr/bin/$program" | grep -E 'RPATH|RUNPATH')"
  fi
done
out=$(env -u LD_LIBRARY_PATH "$root/usr/bin/dmmlink" --version) || fail "dmmlink --version failed"
[ "$out" = "dmmlink $version" ] || fail "dmmlink --version says '$out', the package is $version"
env -u LD_LIBRARY_PATH "$root/usr/bin/meter-sim" --help >"$work/sim-help" || fail "meter-sim --help failed"
env -u LD_LIBRARY_PATH "$root/usr/bin/dmmlink" --help >"$work/dmm-help" || fail "dmmlink --help failed"

# The desktop entry and the metainfo pass the desktop's own checks and name
# what the package holds.
desktop=$root/usr/share/applications/$id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate $id.desktop"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$id.metainfo.xml" >"$work/as.log" 2>&1 \
  || { cat "$work/as.log"; fail "appstreamcli validate"; }
grep -qx "Exec=dmmlink --from-menu" "$desktop" || fail "the desktop entry starts something else: $(grep ^Exec= "$desktop")"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry names another icon: $(grep ^Icon= "$desktop")"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$root/usr/share/metainfo/$id.metainfo.xml" \
  || fail "the metainfo launches another desktop entry"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/$id.metainfo.xml" \
  || fail "the metainfo's release is not $version"
grep -q '^Name\[ja\]=' "$desktop" && grep -q '^Name=' "$desktop" || fail "the desktop entry lacks a Japanese or an English name"
grep -q '^Categories=.*Utility;' "$desktop" && grep -q '^Categories=.*Electronics;' "$desktop" \
  || fail "the desktop entry's categories: $(grep ^Categories= "$desktop")"

# Each icon is a PNG of its folder's size (width and height at bytes 16-23).
for size in 16 32 48 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
  head -c 8 "$png" | od -An -tx1 | tr -d ' \n' | grep -qx 89504e470d0a1a0a || { fail "$png is no PNG"; continue; }
  dims=$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //')
  [ "$dims" = "0 0 $((size >> 8)) $((size & 255)) 0 0 $((size >> 8)) $((size & 255))" ] \
    || fail "$png is not $size x $size pixels: $dims"
done

# The manual pages render without warnings, carry a NAME line for whatis,
# and describe every option that --help lists.
for program in dmmlink meter-sim; do
  page=$root/usr/share/man/man1/$program.1.gz
  warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1) || true
  [ -z "$warnings" ] || fail "$program.1: $warnings"
  lexgrog "$page" | grep -q "\"$program - " || fail "$program.1 has no NAME line for whatis: $(lexgrog "$page")"
  help=$work/dmm-help
  [ "$program" = meter-sim ] && help=$work/sim-help
  text=$(zcat "$page" | groff -man -Tutf8 2>/dev/null | sed 's/.\x08//g')
  for option in $(grep -oE -- '--[a-z][a-z-]+' "$help" | sort -u); do
    grep -qF -- "$option" <<<"$text" || fail "$program.1 does not describe $option"
  done
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package checks passed"
