#!/usr/bin/env bash
# Builds every preset and runs every test: native, native with sanitizers,
# the Windows build under Wine, and each fuzz target for a short while
# (its seeds, then 20 seconds; tools/fuzz.sh runs them for longer).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
tools/setup.sh || exit 1

failed=()
for preset in native native-asan windows fuzz; do
  echo "== $preset"
  if ! { cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" &&
         ctest --preset "$preset"; }; then
    failed+=("$preset")
  fi
done
# Leaves no Wine server or virtual display of this tree behind.
tools/wine-stop
if ((${#failed[@]})); then
  echo "FAILED presets: ${failed[*]}"
  exit 1
fi
echo "all presets passed"
