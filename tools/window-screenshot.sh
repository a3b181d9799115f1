#!/usr/bin/env bash
# Saves a PNG screenshot of the running program's windows ("Zandrel Notes",
# drawn by zandrelnotes.exe: the main window and its sub-windows) on the
# project's virtual display, and prints where it is.
#
#   tools/window-screenshot.sh output.png
set -euo pipefail
output="$1"
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

# The program's top-level windows titled "Zandrel Notes" (the main window
# and any sub-windows the application opened): the part of the display
# that holds them all.
lines="$(xwininfo -root -tree | grep '"Zandrel Notes": ("zandrelnotes.exe"')" || {
  echo "window-screenshot: no \"Zandrel Notes\" window on display $DISPLAY" >&2
  exit 1
}
geometry="$(sed -E 's/.*\) +([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+).*/\1 \2 \3 \4/' <<<"$lines" |
  awk 'NR == 1 { l = $3; t = $4; r = $3 + $1; b = $4 + $2 }
       { if ($3 < l) l = $3; if ($4 < t) t = $4
         if ($3 + $1 > r) r = $3 + $1; if ($4 + $2 > b) b = $4 + $2 }
       END { printf "%dx%d+%d+%d", r - l, b - t, l, t }')"
mkdir -p "$(dirname "$output")"
xwd -root -silent | convert xwd:- -crop "$geometry" +repage "$output"
echo "$(wc -l <<<"$lines") \"Zandrel Notes\" window(s) within $geometry (width x height + x + y) on display $DISPLAY"
echo "screenshot: $output"
