#!/usr/bin/env bash
# Compiler launcher for batched builds (CMake's unity build, which CI uses:
# scripts/test.sh). A batch is one generated unity_<n>_cxx.cxx that includes
# several sources of a target, so their shared headers are read once.
#
# Sources were written to be compiled alone. Two of them may each have a
# helper of the same name in an anonymous namespace, or a warning may only
# show when one is included by another; the batch then fails although every
# source is sound. When a batch fails, this script says which batch and why
# (its first error), compiles each of its sources on its own with the same
# flags, and joins their objects into the batch's object, so the build goes on
# exactly as an unbatched one would. A source that fails on its own fails the
# build with its own message.
#
# Every other command (a single source, a link) runs unchanged.
set -uo pipefail

args=("$@")
src="" out="" dep=""
for ((i = 0; i < ${#args[@]}; i++)); do
  case "${args[i]}" in
    -c) src=${args[i + 1]:-} ;;
    -o) out=${args[i + 1]:-} ;;
    -MF) dep=${args[i + 1]:-} ;;
  esac
done

runner=()
if command -v ccache >/dev/null 2>&1; then runner=(ccache); fi

case "$src" in
  */unity_*_cxx.cxx | */unity_*_c.c) ;;
  *) exec "${runner[@]}" "${args[@]}" ;;
esac

log=$(mktemp)
trap 'rm -f "$log"' EXIT
if "${runner[@]}" "${args[@]}" 2>"$log"; then
  cat "$log" >&2
  exit 0
fi

mapfile -t sources < <(sed -n 's/^#include "\(.*\)"[[:space:]]*$/\1/p' "$src")
if [ ${#sources[@]} -eq 0 ] || [ -z "$out" ]; then
  cat "$log" >&2
  exit 1
fi

{
  echo "compile-batch: the sources of ${src##*/} do not compile together; each is compiled on its own."
  echo "compile-batch: sources: ${sources[*]##*/}"
  echo "compile-batch: first error of the batch:"
  grep -m 3 -E 'error' "$log" | cut -c1-400
} >&2

parts=() depparts=()
cleanup() { rm -f "$log" "${parts[@]}" "${depparts[@]}"; }
trap cleanup EXIT
for ((n = 0; n < ${#sources[@]}; n++)); do
  part="$out.part$n.o"
  partdep="$out.part$n.d"
  one=()
  for ((i = 0; i < ${#args[@]}; i++)); do
    if [ $i -gt 0 ]; then
      case "${args[i - 1]}" in
        -c) one+=("${sources[n]}"); continue ;;
        -o) one+=("$part"); continue ;;
        -MF) one+=("$partdep"); continue ;;
      esac
    fi
    one+=("${args[i]}")
  done
  parts+=("$part")
  [ -n "$dep" ] && depparts+=("$partdep")
  "${runner[@]}" "${one[@]}" || exit 1
done

ld -r -o "$out" "${parts[@]}" || exit 1
if [ -n "$dep" ]; then
  # One rule for the batch's object naming every header any of its sources read.
  {
    printf '%s:' "$out"
    for d in "${depparts[@]}"; do
      sed -e '1s/^[^:]*:[[:space:]]*//' -e 's/[[:space:]]*\\$//' "$d"
    done | while IFS= read -r line; do
      [ -n "${line//[[:space:]]/}" ] && printf ' \\\n %s' "$line"
    done
    printf '\n'
  } >"$dep"
fi
exit 0
