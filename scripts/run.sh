#!/usr/bin/env bash
# Sets up, creates the demo database when absent, and opens DEVADA on it (under Xvfb when
# no display is available).
# DEVADA_DATABASE=/path/to/file.sqlite points the program at another database file; a
# relative path is taken from the folder the command is run in.
set -euo pipefail
if [ -n "${DEVADA_DATABASE:-}" ]; then
  DEVADA_DATABASE=$(realpath -m -- "$DEVADA_DATABASE")
fi
cd "$(dirname "$0")/.."
scripts/setup.sh build
BIN=$PWD/build/bin
DB=${DEVADA_DATABASE:-$BIN/devada-demo.sqlite}
if [ ! -f "$DB" ]; then
  echo "Creating the demo database $DB (scale 1)..."
  "$BIN/devada-db" create --scale 1 "$DB"
fi
export DEVADA_DATABASE="$DB"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1400x1000x24" "$BIN/devada" "$@"
fi
exec "$BIN/devada" "$@"
