#!/usr/bin/env bash
# Installs the Debian packages DEVADA needs (when missing), then configures and builds.
# Usage: scripts/setup.sh [build-dir [cmake-option...]]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
shift $(( $# > 0 ? 1 : 0 ))

PACKAGES=(cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libgl-dev
  libpoppler-qt6-dev libmstch-dev poppler-utils
  libgtest-dev libgmock-dev libbenchmark-dev
  sqlite3 libsqlite3-dev postgresql libpq-dev ccache tzdata fonts-dejavu-core xvfb xauth imagemagick
  qt6-translations-l10n desktop-file-utils appstream dpkg-dev file clang-format)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
