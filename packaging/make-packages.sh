#!/usr/bin/env bash
# Packs the Windows bundle for users: the installer
# (zandrel-notes-setup-<version>.exe) and the MCP Bundle
# (zandrel-notes-<version>.mcpb), both written into OUTDIR.
#
#   packaging/make-packages.sh BUNDLE_DIR VERSION OUTDIR
#
# VERSION is major.minor.patch+build (e.g. 1.0.0+2929). The files are
# staged in OUTDIR/staging/ first; when ZANDREL_SIGN_CERT and
# ZANDREL_SIGN_KEY name a code-signing certificate and its key
# (packaging/sign.sh), every .exe and .dll shipped, the uninstaller and the
# installer are signed.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if (($# != 3)); then
  echo "usage: $0 BUNDLE_DIR VERSION OUTDIR" >&2
  exit 2
fi
bundle="$(cd "$1" && pwd)"
version="$2"
mkdir -p "$3"
outdir="$(cd "$3" && pwd)"
if [[ ! "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+\+[0-9]+$ ]]; then
  echo "make-packages: version '$version' is not major.minor.patch+build" >&2
  exit 2
fi
for needed in zandrelnotes.exe zandrel_mcp.exe data/flutter_assets; do
  if [[ ! -e "$bundle/$needed" ]]; then
    echo "make-packages: $bundle holds no $needed: build the bundle first" >&2
    exit 1
  fi
done

# The same commit packs to the same bytes: every time stamp inside the
# packages is the commit's (SOURCE_DATE_EPOCH, when not given), and file
# lists are sorted byte by byte, whatever the locale.
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$here" log -1 --format=%ct)}"
export LC_ALL=C

signing=false
if [[ -n "${ZANDREL_SIGN_CERT:-}${ZANDREL_SIGN_KEY:-}" ]]; then
  "$here/sign.sh" --check
  signing=true
else
  echo "make-packages: not signing (set ZANDREL_SIGN_CERT and ZANDREL_SIGN_KEY to sign)"
fi

installer="$outdir/zandrel-notes-setup-$version.exe"
mcpb="$outdir/zandrel-notes-$version.mcpb"
# A failed run leaves no package of an earlier run behind under these names.
rm -f "$installer" "$mcpb"

work="$outdir/staging"
payload="$work/payload"
rm -rf "$work"
mkdir -p "$work"
cp -a "$bundle" "$payload"
if $signing; then
  find "$payload" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0 | xargs -0 "$here/sign.sh"
fi
"$here/write-file-lists.sh" "$payload" "$work"
"$here/make-art.sh" "$work/art"
# The installer keeps the time of each file it packs (the wizard's pictures
# too) and gives it to the installed file.
find "$payload" "$work/art" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

nsis_defines=(
  -DVERSION="$version" -DVERSION_NUMBERS="${version/+/.}" -DFILE_LISTS="$work" -DART="$work/art"
)
# The uninstaller first, on its own (uninstaller.nsi says why); the
# installer then carries it as a file.
uninstaller="$work/uninstall.exe"
makensis -V2 -NOCD "${nsis_defines[@]}" -DUNINSTALLER_OUT="$uninstaller" \
  -DOUTFILE="$work/uninstaller-writer.exe" "$here/uninstaller.nsi"
[[ -s "$uninstaller" ]] || { echo "make-packages: makensis kept no uninstaller" >&2; exit 1; }
$signing && "$here/sign.sh" "$uninstaller"
touch -d "@$SOURCE_DATE_EPOCH" "$uninstaller"

nsis_defines+=(-DPAYLOAD="$payload" -DUNINSTALLER_FILE="$uninstaller" -DOUTFILE="$installer")
$signing && nsis_defines+=(-DSIGN_COMMAND="$here/sign.sh")
makensis -V2 -NOCD "${nsis_defines[@]}" "$here/zandrel-notes.nsi"

# The MCP Bundle: its manifest, the product's icon and the bridge beside it.
mcpb_dir="$work/mcpb"
mkdir -p "$mcpb_dir"
sed "s/@VERSION@/$version/g" "$here/mcpb-manifest.json.in" >"$mcpb_dir/manifest.json"
cp "$payload/zandrel_mcp.exe" "$mcpb_dir/"
cp "$work/art/icon.png" "$mcpb_dir/"
(cd "$mcpb_dir" && "$here/write-zip.py" "$mcpb" manifest.json icon.png zandrel_mcp.exe)
echo "make-packages: $installer ($(stat -c %s "$installer") bytes), $mcpb ($(stat -c %s "$mcpb") bytes)"
