#!/usr/bin/env bash
# Builds presets and runs their tests: native (g++) and native-clang (the
# bridge with a second compiler), native with sanitizers, the Windows build
# under Wine, windows-clang (all Windows code built by clang; built only, its
# tests are not run under Wine a second time, to keep a run short), `tidy`
# (clang-tidy over every first-party source, tools/tidy.sh), each fuzz
# target for a short while (its seeds, then 20 seconds; tools/fuzz.sh runs
# them for longer); then `reproducible`: the committed HEAD built twice, in
# two fresh clones, into the same bytes (tools/check-reproducible.sh). Every
# build treats a warning as an error (ZANDREL_WERROR in the presets).
#
#   tools/test.sh [step...]   (no step: all eight, in that order)
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
all=(native native-clang native-asan windows windows-clang tidy fuzz reproducible)
presets=("$@")
((${#presets[@]})) || presets=("${all[@]}")
for preset in "${presets[@]}"; do
  if [[ " ${all[*]} " != *" $preset "* ]]; then
    echo "test.sh: no step '$preset' (${all[*]})" >&2
    exit 2
  fi
done
tools/setup.sh || exit 1

failed=()
retried=()
for preset in "${presets[@]}"; do
  echo "== $preset"
  if [[ "$preset" == reproducible ]]; then
    tools/check-reproducible.sh || failed+=("$preset")
    continue
  fi
  if [[ "$preset" == tidy ]]; then
    tools/tidy.sh || failed+=("$preset")
    continue
  fi
  if [[ "$preset" == windows-clang ]]; then
    { cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset"; } || failed+=("$preset")
    continue
  fi
  # Under Wine a test program now and then ends at once with no output at
  # all, before its first line (twice in a day of full runs, a bridge test
  # and a host test; never in 600 launches of the same program on their
  # own): Wine failing to start it. So a failed Windows test runs once more,
  # and every test that needed that is named at the end.
  again=()
  [[ "$preset" == windows ]] && again=(--repeat until-pass:2)
  log="build/$preset/ctest-output.log"
  if { cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" &&
       ctest --preset "$preset" "${again[@]}" | tee "$log"; }; then
    while read -r line; do retried+=("$line"); done < <(grep -E '\*\*\*(Failed|Timeout|Exception)' "$log")
  else
    failed+=("$preset")
  fi
done
# Leaves no Wine server or virtual display of this tree behind.
tools/wine-stop
if ((${#retried[@]})); then
  echo "failed once, then passed when run again under Wine:"
  printf '  %s\n' "${retried[@]}"
fi
if ((${#failed[@]})); then
  echo "FAILED presets: ${failed[*]}"
  exit 1
fi
echo "all presets passed"
