#!/usr/bin/env bash
# clang-tidy, with the checks of .clang-tidy, over every first-party source
# the builds compile (the bridge, the host, the Flutter stand-in, their tests
# and benchmarks): what the native-clang build compiles, from its compile
# database, and the Windows-only rest from the windows-clang build's. Any
# finding fails the run. A missing build tree is configured first (tidy
# reads the headers that configuring writes); nothing needs to be built.
#
#   tools/tidy.sh [regex...]   (no regex: every file; else only the files
#                               whose path matches one, e.g. byte_buffer)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
for preset in native-clang windows-clang; do
  [[ -f "build/$preset/compile_commands.json" ]] || cmake --preset "$preset" >/dev/null
done

# One line per file: the build whose database it is read from, then the
# file. First-party means inside this tree and not in a build tree.
list_files() {
  python3 - "$root" "$@" <<'PY'
import json, re, sys
root, patterns = sys.argv[1], sys.argv[2:]
def first_party(path):
    return path.startswith(root + "/") and not path.startswith(root + "/build/")
seen = set()
for preset in ("native-clang", "windows-clang"):
    with open(f"{root}/build/{preset}/compile_commands.json") as f:
        for entry in json.load(f):
            path = entry["file"]
            if not first_party(path) or path in seen:
                continue
            if patterns and not any(re.search(p, path) for p in patterns):
                continue
            seen.add(path)
            print(preset, path)
PY
}

status=0
started=$SECONDS
for preset in native-clang windows-clang; do
  files=()
  while read -r from path; do
    if [[ "$from" == "$preset" ]]; then files+=("^$(printf '%s' "$path" | sed 's/[].[^$*+?(){}|\\]/\\&/g')\$"); fi
  done < <(list_files "$@")
  ((${#files[@]})) || continue
  echo "tidy: ${#files[@]} files of build/$preset"
  log="build/$preset/tidy.log"
  run-clang-tidy-14 -quiet -j "$(nproc)" -p "build/$preset" "${files[@]}" >"$log" 2>&1 || status=1
  # The findings (clang-tidy colours them), without the per-file counts of
  # what was left out.
  sed 's/\x1b\[[0-9;]*m//g' "$log" |
    grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^clang-tidy-14 |^Running clang-tidy|^Enabled checks|^ +[a-z]|^$' || true
done
echo "tidy: $((SECONDS - started)) s, $([[ $status -eq 0 ]] && echo "no findings" || echo "FINDINGS above")"
exit $status
