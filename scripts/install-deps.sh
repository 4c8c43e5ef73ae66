#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the tests, the demo
# and the screenshots need and this machine lacks. Safe to run again.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev libqt6printsupport6 libqt6serialport6
  libqcustomplot-dev libqcustomplot2.1-qt6
  libsqlite3-dev sqlite3
  libhidapi-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-translations-l10n
  dpkg-dev desktop-file-utils appstream groff-base man-db
  fonts-noto-cjk fonts-liberation xvfb xauth x11-apps x11-utils libxtst6 xdotool poppler-utils imagemagick
  clang libclang-rt-14-dev
  sigrok-cli
)

# One dpkg-query for all: ./run.sh calls this on every start.
declare -A installed=()
while IFS=$'\t' read -r name status; do
  [ "$status" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package}\t${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
