#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang under ASan and UBSan and runs each
# one for the given number of seconds (default 60). A crash fails the script;
# its input is left in build-fuzz/crashes/ to be turned into a test case.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
if [ ! -f fuzz/CMakeLists.txt ]; then echo "fuzz: no harnesses"; exit 0; fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_CXX_COMPILER_LAUNCHER="$PWD/scripts/compile-batch.sh" \
  -DRECEIPT_BUILD_FUZZ=ON -DRECEIPT_BUILD_TESTS=OFF -DRECEIPT_BUILD_BENCH=OFF -DRECEIPT_SANITIZE=ON \
  -DRECEIPT_FUZZ_ONLY=ON >/dev/null
cmake --build build-fuzz --parallel "$(nproc)" --target receipt_fuzzers
mkdir -p build-fuzz/crashes
for harness in build-fuzz/fuzz/fuzz_*; do
  [ -f "$harness" ] && [ -x "$harness" ] || continue # not the moc folders
  name=$(basename "$harness")
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=fuzz/corpus/${name#fuzz_}
  echo "fuzz: $name for ${SECONDS_EACH}s"
  args=("$corpus")
  [ -d "$seeds" ] && args+=("$seeds")
  log=build-fuzz/crashes/$name.log
  if ! UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 LSAN_OPTIONS=suppressions="$PWD/fuzz/leak-suppressions.txt" \
    "$harness" -max_total_time="$SECONDS_EACH" -print_final_stats=0 \
      -artifact_prefix=build-fuzz/crashes/"$name"- "${args[@]}" >"$log" 2>&1; then
    # The report from its first line, and the input that made it, so that a
    # run whose machine is gone can still be reproduced.
    echo "fuzz: $name found a crash"
    grep -n -m1 -E '^==[0-9]+==(ERROR|WARNING)|runtime error|deadly signal|out-of-memory|timeout after' "$log" |
      cut -d: -f1 | { read -r first || first=1; tail -n +"$first" "$log" | head -n 120; } || true
    for input in build-fuzz/crashes/"$name"-*; do
      [ -f "$input" ] || continue
      echo "fuzz: the input, $(basename "$input"), as base64:"
      base64 -w 120 "$input" | head -n 200 || true
    done
    exit 1
  fi
  tail -n 5 "$log"
done
