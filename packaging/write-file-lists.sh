#!/usr/bin/env bash
# Writes the installer's file lists from the folder it installs:
# install_files.nsh (each folder's SetOutPath, then a File line per file),
# uninstall_files.nsh (a Delete line per file, then an RMDir line per
# folder, deepest first), so the uninstaller removes exactly what was
# installed and leaves anything else in the install folder, and
# installed_files.nsh (a `${InstalledFile} "path"` line per file, the path
# relative to the install folder), with which the installer and the
# uninstaller check, before they change anything, that each file can be
# replaced or removed, installed_size.nsh (PAYLOAD_BYTES, the bytes of
# all those files, for the uninstall entry's size without scanning the
# folder), and record_files.nsh (a `${RecordFile} "path" bytes` line per
# file: the install's own record, by which a later run knows the install's
# files without its uninstaller).
#
#   packaging/write-file-lists.sh PAYLOAD_DIR OUT_DIR
set -euo pipefail
payload="$(cd "$1" && pwd)"
out="$2"
install="$out/install_files.nsh"
uninstall="$out/uninstall_files.nsh"
installed="$out/installed_files.nsh"
size="$out/installed_size.nsh"
record="$out/record_files.nsh"

# A path inside the payload as NSIS reads it in a quoted string: "$" is
# written "$$"; names holding quotes or control characters are refused.
nsis_quoted() {
  if [[ "$1" == *[\"\`[:cntrl:]]* ]]; then
    echo "write-file-lists: cannot install a file named '$1'" >&2
    exit 1
  fi
  printf '%s' "${1//\$/\$\$}"
}
windows() { printf '%s' "${1//\//\\}"; }

cd "$payload"
: >"$install"
: >"$uninstall"
: >"$installed"
: >"$record"
while IFS= read -r -d '' dir; do
  rel="${dir#.}"
  rel="${rel#/}"
  target='$INSTDIR'
  [[ -n "$rel" ]] && target+="\\$(nsis_quoted "$(windows "$rel")")"
  echo "SetOutPath \"$target\"" >>"$install"
  while IFS= read -r -d '' file; do
    file="${file#./}"
    echo "File \"$(nsis_quoted "$payload/$file")\"" >>"$install"
    echo "Delete \"\$INSTDIR\\$(nsis_quoted "$(windows "$file")")\"" >>"$uninstall"
    echo "\${InstalledFile} \"$(nsis_quoted "$(windows "$file")")\"" >>"$installed"
    echo "\${RecordFile} \"$(nsis_quoted "$(windows "$file")")\" $(stat -c %s "$file")" >>"$record"
  done < <(find "$dir" -mindepth 1 -maxdepth 1 -type f -print0 | sort -z)
done < <(find . -type d -print0 | sort -z)
while IFS= read -r -d '' dir; do
  echo "RMDir \"\$INSTDIR\\$(nsis_quoted "$(windows "${dir#./}")")\"" >>"$uninstall"
done < <(find . -mindepth 1 -type d -print0 | sort -rz)
echo "!define PAYLOAD_BYTES $(find . -type f -printf '%s\n' | awk '{ n += $1 } END { print n + 0 }')" >"$size"
