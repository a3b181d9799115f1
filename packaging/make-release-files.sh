#!/usr/bin/env bash
# Writes the release files beside the installer and the MCP Bundle in
# OUTDIR (packaging/make-packages.sh has written those two there):
#
#   zandrel-notes-<version>-symbols.zip  the symbol file of every .exe and
#            .dll the bundle ships (SYMBOLS_DIR/<file>.debug, which the
#            shipped file names in its .gnu_debuglink)
#   winget/  the winget manifest of this version (write-winget-manifest.sh),
#            when DOWNLOAD_URL says where the release's files are published
#   SHA256SUMS  the SHA-256 of every file above, the installer and the MCP
#            Bundle, as sha256sum writes them (check with sha256sum -c)
#
#   packaging/make-release-files.sh OUTDIR VERSION BUNDLE_DIR SYMBOLS_DIR [DOWNLOAD_URL]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if (($# != 4 && $# != 5)); then
  echo "usage: $0 OUTDIR VERSION BUNDLE_DIR SYMBOLS_DIR [DOWNLOAD_URL]" >&2
  exit 2
fi
outdir="$(cd "$1" && pwd)"
version="$2"
bundle="$(cd "$3" && pwd)"
symbols="$(cd "$4" && pwd)"
download_url="${5:-}"
# As make-packages.sh: time stamps from the commit, byte order.
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$here" log -1 --format=%ct)}"
export LC_ALL=C

installer="zandrel-notes-setup-$version.exe"
mcpb="zandrel-notes-$version.mcpb"
symbols_zip="zandrel-notes-$version-symbols.zip"
cd "$outdir"
for needed in "$installer" "$mcpb"; do
  [[ -f "$needed" ]] || { echo "make-release-files: no $outdir/$needed: run make-packages.sh first" >&2; exit 1; }
done
rm -rf SHA256SUMS "$symbols_zip" winget

# The symbols of exactly what ships: one file per shipped binary.
shipped=()
while IFS= read -r -d '' file; do
  [[ -f "$symbols/$file.debug" ]] || { echo "make-release-files: no symbol file $symbols/$file.debug" >&2; exit 1; }
  shipped+=("$file.debug")
done < <(cd "$bundle" && find . -maxdepth 1 -type f \( -iname '*.exe' -o -iname '*.dll' \) -printf '%f\0' | sort -z)
(cd "$symbols" && "$here/write-zip.py" "$outdir/$symbols_zip" "${shipped[@]}")

released=("$installer" "$mcpb" "$symbols_zip")
if [[ -n "$download_url" ]]; then
  "$here/write-winget-manifest.sh" "$installer" "$version" "$download_url" winget
  released+=(winget/*.yaml)
else
  echo "make-release-files: no winget manifest (configure with -DZANDREL_DOWNLOAD_URL=<where the release's files are published>)"
fi
sha256sum "${released[@]}" >SHA256SUMS
