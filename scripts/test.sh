#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, runs the fuzzers
# for a while under the sanitizers, runs the window-lifetime tests and the
# whole server suite under AddressSanitizer, then every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
RECEIPT_CI=${RECEIPT_CI:-1} RECEIPT_WERROR=ON bash scripts/build.sh

if [ "${SKIP_FUZZ:-0}" != "1" ] && [ -d fuzz ] && command -v clang++ >/dev/null; then
  bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
fi

if [ "${SKIP_ASAN:-0}" != "1" ]; then
  bash scripts/asan-tests.sh
fi

cd build
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
