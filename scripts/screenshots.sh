#!/usr/bin/env bash
# Draws each window of the program on the demo database into docs/screenshots/ (PNG): the
# main window on each tab, the person search, the preferences, the identification panel and
# the quit confirmation. Runs under Xvfb when no display is available.
# Usage: scripts/screenshots.sh [build-dir]   (DEVADA_DATABASE: another database to show)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
BUILD=${1:-build}
if [ -z "${DISPLAY:-}" ] && [ -z "${DEVADA_SCREENSHOTS_IN_XVFB:-}" ]; then
  export DEVADA_SCREENSHOTS_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1400x1000x24" "$0" "$@"
fi
cmake --build "$BUILD" -j2 --target devada-screenshots devada-db >/dev/null
DB=${DEVADA_DATABASE:-$BUILD/bin/devada-demo.sqlite}
if [ ! -f "$DB" ]; then
  echo "Creating the demo database $DB (scale 1)..."
  "$BUILD/bin/devada-db" create --scale 1 "$DB" >/dev/null
fi
# The pictures show a copy: the program writes to its database (client connection, audit).
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cp -- "$DB" "$WORK/demo.sqlite"
DEVADA_DATABASE="$WORK/demo.sqlite" "$BUILD/bin/devada-screenshots" "$ROOT/docs/screenshots"
