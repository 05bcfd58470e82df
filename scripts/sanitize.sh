#!/usr/bin/env bash
# Builds DEVADA into build-asan with AddressSanitizer and UndefinedBehaviorSanitizer, then runs
# the whole test suite there (the PostgreSQL tests against a throw-away cluster, as
# scripts/test.sh does). The first finding ends the process that met it, so its test fails with
# the sanitizer's report. Run it before closing any change to the object layer (platform/eo) or
# the interface kit (platform/appkit); it is not part of scripts/test.sh, whose run it would
# make several times longer.
# Usage: scripts/sanitize.sh [ctest-option...]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
SANITIZE="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
scripts/setup.sh build-asan -DCMAKE_CXX_FLAGS="$SANITIZE" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DDEVADA_BUILD_BENCH=OFF -DDEVADA_TEST_TIMEOUT_SCALE=4

# Leaks are findings too, except those of the system libraries below Qt (tests/sanitizer/lsan.supp).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$ROOT/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build-asan
QT_QPA_PLATFORM=offscreen "$ROOT/scripts/pg-test-cluster.sh" run ctest --output-on-failure -j2 "$@"
