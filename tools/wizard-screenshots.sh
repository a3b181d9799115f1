#!/usr/bin/env bash
# Takes the screenshots of the installer's and uninstaller's wizard pages
# in docs/ (installer-*-96dpi.png, installer-*-144dpi.png), from the
# installer of a `windows` build, each DPI in a fresh Wine prefix.
#
#   tools/wizard-screenshots.sh [OUTPUT_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/windows"
"$root/tools/setup.sh"
cmake --build --preset windows --target installer dialog_control run_command_line wine_desktop_holder >/dev/null
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=\(.*\)\.\([0-9]*\)$/\1+\2/p' "$build/CMakeCache.txt")"
export ZANDREL_INSTALLER="$build/zandrel-notes-setup-$version.exe"
export ZANDREL_VERSION="$version"
export ZANDREL_DIALOG_CONTROL="$build/bin/dialog_control.exe"
export ZANDREL_RUN_COMMAND_LINE="$build/bin/run_command_line.exe"
export ZANDREL_SCREENSHOT_STATE="$build/wizard-screenshots"
cd "$root/tests"
node wizard_screenshots.mjs "${1:-$root/docs}"
