#!/usr/bin/env bash
# Checks that one commit builds to the same bytes: builds what users
# download twice, in two fresh clones at different paths, one after the
# other (so at different times), in different time zones and with
# different umasks, without the compiler cache (a cached object would hide
# a difference), and compares every release file (the installer, the MCP
# Bundle, the symbols zip, the winget manifest and SHA256SUMS, as
# packaging/make-release-files.sh writes them) and every file of the bundle
# and of symbols/. The builds are configured with a download address of
# their own (RELEASE_URL below), as a release is, so that the winget
# manifest is written and compared too.
#
#   tools/check-reproducible.sh [COMMIT]    (default: HEAD; only what is
#                                            committed is built)
#
# The clones and their build logs stay in build/reproducible/ until the
# next run. It costs two full Windows builds of the installer; it prints
# how long each took. Exit status 0 when every file is the same.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
commit="$(git -C "$root" rev-parse --verify "${1:-HEAD}^{commit}")"
"$root/tools/setup.sh"

work="$root/build/reproducible"
rm -rf "$work"
mkdir -p "$work"
clones=("$work/first" "$work/second/one-level-deeper")
zones=(UTC Pacific/Chatham)
masks=(022 002)
# Where a release's files would be published: only written into the winget
# manifest, never fetched.
RELEASE_URL="https://releases.invalid/zandrel-notes"
export CCACHE_DISABLE=1
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER

started=$SECONDS
for i in 0 1; do
  clone="${clones[$i]}"
  git clone --quiet --no-checkout "$root" "$clone"
  git -C "$clone" checkout --quiet --detach "$commit"
  log="$work/build-$((i + 1)).log"
  begin=$SECONDS
  if ! (cd "$clone" && umask "${masks[$i]}" && export TZ="${zones[$i]}" &&
        cmake --preset windows -DZANDREL_DOWNLOAD_URL="$RELEASE_URL" &&
        cmake --build --preset windows --target installer) >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "check-reproducible: build $((i + 1)) failed (log: $log)" >&2
    exit 1
  fi
  echo "build $((i + 1)) in $clone: $((SECONDS - begin)) s (load average now: $(cut -d' ' -f1-3 /proc/loadavg))"
done

# What a build leaves for users, relative to its build tree.
released() {
  (cd "$1" && find bundle symbols winget -type f &&
   find . -maxdepth 1 -type f \( -name '*.exe' -o -name '*.mcpb' -o -name '*.zip' -o -name SHA256SUMS \)) |
    sed 's|^\./||' | LC_ALL=C sort
}
first="${clones[0]}/build/windows"
second="${clones[1]}/build/windows"
# Each build's release files are all there and match its SHA256SUMS (which
# names the installer, the MCP Bundle, the symbols zip and the winget
# manifest's files), so that a file left out of a release cannot pass as
# "the same" by being missing from both.
for tree in "$first" "$second"; do
  if [[ ! -d "$tree/winget" ]]; then
    echo "check-reproducible: $tree has no winget manifest" >&2
    exit 1
  fi
  if ! (cd "$tree" && sha256sum --quiet --strict -c SHA256SUMS) >&2; then
    echo "check-reproducible: the release files in $tree do not match its SHA256SUMS" >&2
    exit 1
  fi
done
if ! diff <(released "$first") <(released "$second") >"$work/file-lists.diff"; then
  echo "check-reproducible: the two builds made different files:" >&2
  cat "$work/file-lists.diff" >&2
  exit 1
fi
same=0
different=()
while IFS= read -r file; do
  if cmp -s "$first/$file" "$second/$file"; then
    same=$((same + 1))
  else
    different+=("$file")
  fi
done < <(released "$first")
echo "commit $commit: $same files the same, ${#different[@]} different; $((SECONDS - started)) s in all"
if ((${#different[@]})); then
  for file in "${different[@]}"; do
    echo "  differs: $file ($(cmp "$first/$file" "$second/$file" 2>&1 | head -n 1))"
  done
  exit 1
fi
