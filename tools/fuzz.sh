#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset: clang, libFuzzer, AddressSanitizer
# and UBSan) and fuzzes each for as long as asked, one after the other:
#
#   tools/fuzz.sh [seconds-per-target] [target...]
#
# Default: 60 seconds each, every target. A target's sources, seeds
# (corpus/<target>/) and dictionary live in one fuzz folder: the bridge's
# (bridge/fuzz) or the stand-in's (flutter_standin/fuzz). Each target's work
# is kept in build/fuzz/runs/<target>/: corpus/ (grown from its seeds, and
# kept for the next run), crashes/ (what it found) and log. Exits 1 when any
# target found something.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
fuzz_dirs=(bridge/fuzz flutter_standin/fuzz)
seconds=${1:-60}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  # Every target has its seed folder, named after it.
  for dir in "${fuzz_dirs[@]}"; do targets+=($(ls "$dir/corpus")); done
fi

# The fuzz folder that holds `target`'s seeds.
fuzz_dir_of() {
  for dir in "${fuzz_dirs[@]}"; do
    if [[ -d "$dir/corpus/$1" ]]; then echo "$dir"; return 0; fi
  done
  return 1
}

for target in "${targets[@]}"; do
  fuzz_dir_of "$target" >/dev/null ||
    { echo "no fuzz target '$target' (none of ${fuzz_dirs[*]} has corpus/$target)" >&2; exit 1; }
done

cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j2 || exit 1

failed=()
for target in "${targets[@]}"; do
  work="build/fuzz/runs/$target"
  mkdir -p "$work"
  echo "== $target: ${seconds}s, log in $work/log"
  if tools/run_fuzz_target.sh "build/fuzz/bin/$target" "$(fuzz_dir_of "$target")" \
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
