#!/usr/bin/env bash
# Configures and builds everything into build/ (or $BUILD_DIR), or only the
# targets named in RECEIPT_TARGETS.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
WERROR=${RECEIPT_WERROR:-OFF}
LAUNCHER=()
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$BUILD_DIR" -G Ninja "${LAUNCHER[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRECEIPT_WERROR="$WERROR" "$@"
# RECEIPT_TARGETS (space-separated) builds only those targets.
TARGETS=()
for t in ${RECEIPT_TARGETS:-}; do TARGETS+=(--target "$t"); done
cmake --build "$BUILD_DIR" --parallel "${BUILD_JOBS:-$(nproc)}" "${TARGETS[@]}"
