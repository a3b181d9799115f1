#!/usr/bin/env bash
# Starts the desktop host from the Windows bundle under Wine, as a user
# would (no test settings), waits until the application has shown its main
# window, saves a PNG screenshot of that window, prints where it is, and
# closes the program again.
#
#   tools/host-screenshot.sh [output.png]   (default build/windows/host-window.png)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
output="${1:-build/windows/host-window.png}"
source tools/wine-env.sh

state="build/windows/host-screenshot"
mkdir -p "$state"
report="$state/report.txt"
rm -f "$report"

# The stand-in engine reports "ready" once the application's start-up calls
# (showing the main window) are done.
ZANDREL_STANDIN_REPORT="Z:$root/$report" \
  wine build/windows/bundle/zandrelnotes.exe >"$state/output.txt" 2>&1 &
host=$!
trap 'kill "$host" 2>/dev/null || true' EXIT
for _ in $(seq 300); do
  grep -qx ready "$report" 2>/dev/null && break
  sleep 0.1
done
if ! grep -qx ready "$report" 2>/dev/null; then
  echo "host-screenshot: the program did not start its application" >&2
  cat "$state/output.txt" >&2
  exit 1
fi
sleep 1  # the first paint after showing

# The main window's X11 window: its title, size and place on the display.
line="$(xwininfo -root -tree | grep -m1 '"Zandrel Notes": ("zandrelnotes.exe"')"
geometry="$(sed -E 's/.*\) +([0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+).*/\1/' <<<"$line")"
xwd -root -silent | convert xwd:- -crop "$geometry" +repage "$output"
echo "host window \"Zandrel Notes\" at $geometry (width x height + x + y) on display $DISPLAY"
echo "screenshot: $output"
