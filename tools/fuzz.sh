#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset: clang, libFuzzer, AddressSanitizer
# and UBSan) and fuzzes each for as long as asked, one after the other:
#
#   tools/fuzz.sh [seconds-per-target] [target...]
#
# Default: 60 seconds each, every target. Each target's work is kept in
# build/fuzz/runs/<target>/: corpus/ (grown from the seeds in
# bridge/fuzz/corpus/<target>/, and kept for the next run), crashes/ (what
# it found) and log. Exits 1 when any target found something.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
seconds=${1:-60}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  # Every target has its seed folder, named after it.
  targets=($(ls bridge/fuzz/corpus))
fi

cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j2 || exit 1

failed=()
for target in "${targets[@]}"; do
  work="build/fuzz/runs/$target"
  mkdir -p "$work"
  echo "== $target: ${seconds}s, log in $work/log"
  if bridge/fuzz/run_fuzz_target.sh "build/fuzz/bin/$target" "bridge/fuzz/corpus/$target" \
       "$work" "$seconds" >"$work/log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^Done' "$work/log" | tail -2
  else
    failed+=("$target")
    echo "   FOUND something: $(ls "$work/crashes" | tr '\n' ' ')"
  fi
done
if ((${#failed[@]})); then
  echo "targets with findings: ${failed[*]} (inputs in build/fuzz/runs/<target>/crashes/)"
  exit 1
fi
echo "no findings"
