#!/usr/bin/env bash
# Sets up, builds and runs every test with CTest. The PostgreSQL tests (label pg) run against a
# throw-away cluster started here and stopped at the end, or against DEVADA_PG_TEST_URL when it
# is already set; without a server they are skipped, and this says so.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
scripts/setup.sh build

if [ -z "${DEVADA_PG_TEST_URL:-}" ]; then
  PG_DIR=$(mktemp -d "${TMPDIR:-/tmp}/devada-pg.XXXXXX")
  trap '"$ROOT/scripts/pg-test-cluster.sh" stop "$PG_DIR"' EXIT
  if DEVADA_PG_TEST_URL=$("$ROOT/scripts/pg-test-cluster.sh" start "$PG_DIR"); then
    export DEVADA_PG_TEST_URL
    echo "PostgreSQL test server: $DEVADA_PG_TEST_URL"
  else
    unset DEVADA_PG_TEST_URL
    echo "*** PostgreSQL test server could not start: the PostgreSQL tests (label pg) are SKIPPED ***"
  fi
fi

cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 --timeout 600 "$@"
