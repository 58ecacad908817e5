#!/usr/bin/env bash
# Regenerates tests/shell/data/lunar-months.txt from ICU's Chinese calendar.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -std=c++17 -O1 -o "$out/make-lunar-fixture" scripts/make-lunar-fixture.cpp $(pkg-config --cflags --libs icu-i18n icu-uc)
"$out/make-lunar-fixture" > tests/shell/data/lunar-months.txt
