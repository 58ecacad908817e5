#!/usr/bin/env bash
# Configures and builds everything into build/ (or $BUILD_DIR), or only the
# targets named in RECEIPT_TARGETS.
#
# RECEIPT_CI=1 (set by scripts/test.sh) builds as CI does: the same
# optimisation, line tables only for debug information, and each target's
# sources compiled in batches of RECEIPT_BATCH_SIZE (8) through
# scripts/compile-batch.sh. Without it every source is its own object with full
# debug information.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
WERROR=${RECEIPT_WERROR:-OFF}
LAUNCHER=()
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ "${RECEIPT_CI:-0}" = "1" ]; then
  MODE=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
        -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE="${RECEIPT_BATCH_SIZE:-8}"
        -DCMAKE_CXX_COMPILER_LAUNCHER="$PWD/scripts/compile-batch.sh")
else
  MODE=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g -DNDEBUG"
        -DCMAKE_UNITY_BUILD=OFF)
fi
cmake -S . -B "$BUILD_DIR" -G Ninja "${LAUNCHER[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRECEIPT_WERROR="$WERROR" \
  "${MODE[@]}" "$@"
# RECEIPT_TARGETS (space-separated) builds only those targets.
TARGETS=()
for t in ${RECEIPT_TARGETS:-}; do TARGETS+=(--target "$t"); done
cmake --build "$BUILD_DIR" --parallel "${BUILD_JOBS:-$(nproc)}" "${TARGETS[@]}"
