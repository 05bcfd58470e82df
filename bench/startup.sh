#!/usr/bin/env bash
# Start-up time of the real program on the scale-10 demo database: from the launch of the
# process to the main window painted with the header's year and the first screen.
# Runs the program RUNS times (default 10) under the current display, or under one Xvfb when
# there is none, and prints the median end of each stage in milliseconds since the launch:
#   main         the program's entry reached (loading of the executable and its libraries)
#   QApplication Qt's application object made (platform, fonts)
#   interface    application object made (configuration, model) and main interface file loaded
#   start-up     the start-up sequence done (database, identification, access list, modules,
#                header and first screen)
#   shown        the main window painted
# Our own work is interface + start-up; the rest is Qt's and the system's.
# Usage: bench/startup.sh [build-dir]    (DEVADA_BENCH_DATABASE: the database to use)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${RUNS:-10}
if [ -z "${DISPLAY:-}" ] && [ -z "${DEVADA_BENCH_IN_XVFB:-}" ]; then
  export DEVADA_BENCH_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1400x1000x24" "$0" "$@"
fi
cmake --build "$BUILD" -j2 --target devada devada-db >/dev/null
DB=${DEVADA_BENCH_DATABASE:-$BUILD/bench-scale10.sqlite}
if [ ! -f "$DB" ]; then
  echo "Creating the scale-10 demo database $DB (about 20-30 s)..."
  "$BUILD/bin/devada-db" create --scale 10 "$DB" >/dev/null
fi
DB=$(realpath -- "$DB")
OUT=$(mktemp)
trap 'rm -f "$OUT"' EXIT
for _ in $(seq "$RUNS"); do
  status=0
  DEVADA_DATABASE="$DB" DEVADA_STARTUP_TIMING=$(date +%s%N) "$BUILD/bin/devada" >>"$OUT" 2>/dev/null || status=$?
  [ "$status" -eq 0 ] || echo "note: a run ended with status $status after its measure" >&2
done
# The median of the numbers read, one a line.
median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR) printf "%.1f", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
echo "Start-up of devada on $DB, median of $RUNS runs (ms since launch):"
for stage in main QApplication interface start-up shown; do
  printf "  %-13s %8s\n" "$stage" "$(awk -v s="$stage" '$1 == "stage" && $2 == s { print $3 }' "$OUT" | median)"
done
own=$(awk '$1 == "stage" { t[$2] = $3 } $2 == "shown" { print t["start-up"] - t["QApplication"] }' "$OUT" | median)
qt=$(awk '$1 == "stage" { t[$2] = $3 } $2 == "shown" { print t["QApplication"] + t["shown"] - t["start-up"] }' "$OUT" | median)
echo "Our own work (QApplication made to start-up done): $own ms; Qt and the system: $qt ms (medians)"
