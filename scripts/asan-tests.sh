#!/usr/bin/env bash
# Builds under AddressSanitizer and UndefinedBehaviorSanitizer, and runs:
# - the tests of windows that end while their worker threads still run (a use
#   of a freed window fails them);
# - the whole server suite, the program it starts included (its worker
#   threads, its HTTP layer, its upload spools and its SQLite connections);
# - the .xls cases of the workbook reader and writer: the files that pass the
#   records check are read by FreeXL in the probe, under the sanitizer too.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${ASAN_BUILD_DIR:-build-asan}
LAUNCHER=()
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# Unoptimised with line tables: exact reports, and the build takes half the time
# of an optimised one; the sources are compiled in batches
# (scripts/compile-batch.sh).
cmake -S . -B "$BUILD_DIR" -G Ninja "${LAUNCHER[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O0 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -g1 -DNDEBUG" \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_CXX_COMPILER_LAUNCHER="$PWD/scripts/compile-batch.sh" \
  -DRECEIPT_SANITIZE=ON -DRECEIPT_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" --parallel "${ASAN_JOBS:-4}" --target attachments_tests server_tests core_tests
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export QT_QPA_PLATFORM=offscreen
"$BUILD_DIR/tests/attachments/attachments_tests" --gtest_filter='*ClosingMidTransfer*'
"$BUILD_DIR/server/server_tests"
"$BUILD_DIR/tests/core/core_tests" --gtest_filter='HostileWorkbook.Xls*:XlsWriter.*'
