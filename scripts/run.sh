#!/usr/bin/env bash
# Sets up, creates the demo database when absent, and opens DEVADA on it (under Xvfb when
# no display is available).
# DEVADA_DATABASE=/path/to/file.sqlite points the program at another database file (a
# relative path is taken from the folder the command was started in);
# DEVADA_DATABASE=postgresql://user@host:port/dbname at a database on a PostgreSQL server.
set -euo pipefail
START_DIR=$PWD
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
scripts/setup.sh build
BIN=$ROOT/build/bin
DB=${DEVADA_DATABASE:-$BIN/devada-demo.sqlite}
case "$DB" in
  postgresql://*|postgres://*)
    # The URL as it may be shown: the password (up to the last "@", whatever it holds) masked.
    SHOWN=$(printf '%s' "$DB" | sed -E 's#^(postgres(ql)?://[^:@/]*:).*@#\1***@#')
    if ! "$BIN/devada-db" stats "$DB" >/dev/null 2>&1; then
      echo "Creating the demo database $SHOWN (scale 1)..."
      "$BIN/devada-db" create --scale 1 "$DB"
    fi ;;
  *)
    case "$DB" in /*) ;; *) DB=$START_DIR/$DB ;; esac
    if [ ! -f "$DB" ]; then
      echo "Creating the demo database $DB (scale 1)..."
      "$BIN/devada-db" create --scale 1 "$DB"
    fi ;;
esac
export DEVADA_DATABASE="$DB"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1400x1000x24" "$BIN/devada" "$@"
fi
exec "$BIN/devada" "$@"
