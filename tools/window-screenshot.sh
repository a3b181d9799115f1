#!/usr/bin/env bash
# Saves a PNG screenshot of the running program's main window ("Zandrel
# Notes", drawn by zandrelnotes.exe) on the project's virtual display, and
# prints where it is.
#
#   tools/window-screenshot.sh output.png
set -euo pipefail
output="$1"
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

# The main window's X11 window: its title, size and place on the display.
line="$(xwininfo -root -tree | grep -m1 '"Zandrel Notes": ("zandrelnotes.exe"')" || {
  echo "window-screenshot: no \"Zandrel Notes\" window on display $DISPLAY" >&2
  exit 1
}
geometry="$(sed -E 's/.*\) +([0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+).*/\1/' <<<"$line")"
mkdir -p "$(dirname "$output")"
xwd -root -silent | convert xwd:- -crop "$geometry" +repage "$output"
echo "window \"Zandrel Notes\" at $geometry (width x height + x + y) on display $DISPLAY"
echo "screenshot: $output"
