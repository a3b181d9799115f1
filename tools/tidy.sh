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

# Each build's database cut down to what tidy reads, in build/<preset>/tidy/:
# first-party C and C++ files (inside this tree, not in a build tree), each once (a
# file built into several targets is built the same way in each), each in
# one build only (the native one when both build it), and not the targets
# whose build must fail (a user of the embedding compiled as C++20, a host
# source that includes the engine's test control).
python3 - "$root" "$@" <<'PY'
import json, os, re, sys
root, patterns = sys.argv[1], sys.argv[2:]
seen = set()
for preset in ("native-clang", "windows-clang"):
    with open(f"{root}/build/{preset}/compile_commands.json") as f:
        entries = json.load(f)
    kept = []
    for entry in entries:
        path = entry["file"]
        if not path.startswith(root + "/") or path.startswith(root + "/build/"):
            continue
        # Resource scripts are in the database too (windres), and are no C++.
        if not path.endswith((".cpp", ".cc", ".c")):
            continue
        must_fail = ("/embedding_user_as_cxx20.dir/", "/host_includes_test_control.dir/")
        if any(target in entry["command"] for target in must_fail) or path in seen:
            continue
        seen.add(path)
        if not patterns or any(re.search(p, path) for p in patterns):
            kept.append(entry)
    os.makedirs(f"{root}/build/{preset}/tidy", exist_ok=True)
    with open(f"{root}/build/{preset}/tidy/compile_commands.json", "w") as f:
        json.dump(kept, f, indent=1)
PY

status=0
started=$SECONDS
for preset in native-clang windows-clang; do
  db="build/$preset/tidy"
  count="$(grep -c '"file":' "$db/compile_commands.json" || true)"
  ((count)) || continue
  echo "tidy: $count files of build/$preset"
  log="$db/tidy.log"
  run-clang-tidy-14 -quiet -j "$(nproc)" -p "$db" >"$log" 2>&1 || status=1
  # The findings (clang-tidy colours them), without the per-file counts of
  # what was left out.
  sed 's/\x1b\[[0-9;]*m//g' "$log" |
    grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^clang-tidy-14 |^Running clang-tidy|^Enabled checks|^ +[a-z]|^$' || true
done
echo "tidy: $((SECONDS - started)) s, $([[ $status -eq 0 ]] && echo "no findings" || echo "FINDINGS above")"
exit $status
