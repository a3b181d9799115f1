#!/usr/bin/env bash
# Runs one Windows program under Wine on a display of its own that joins
# two screens with Xinerama: screen 0 1280x1024 and screen 1 1600x1200.
#
# Xvfb puts every screen at the origin, so the second screen covers the
# first and reaches beyond it on the right and at the bottom. With RANDR on,
# Wine takes the display from RANDR and reports one monitor; with RANDR off
# it reads Xinerama and reports both. Wine reads the monitors once per
# Wine server, so the program gets a prefix of its own, with its own server
# and desktop holder (tools/wine-env.sh); they and the display are ended,
# by process id and prefix, when it exits.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
state="$root/build/windows"
prefix="$state/wineprefix-two-monitors"
mkdir -p "$state"

# One program at a time on this prefix: its server serves one display.
exec 7>"$state/.two-monitors.lock"
flock 7

display_file="$(mktemp "$state/.two-monitors-display.XXXXXX")"
setsid Xvfb -displayfd 3 +xinerama -extension RANDR \
  -screen 0 1280x1024x24 -screen 1 1600x1200x24 -nolisten tcp \
  3>"$display_file" >/dev/null 2>&1 </dev/null 7>&- &
xvfb_pid=$!
finish() {
  "$root/tools/wine-stop" "$prefix"
  kill "$xvfb_pid" 2>/dev/null || true
  rm -f "$display_file"
}
trap finish EXIT
for _ in $(seq 100); do [[ -s "$display_file" ]] && break; sleep 0.1; done
display="$(head -n1 "$display_file")"
if [[ -z "$display" ]]; then
  echo "run_on_two_monitors: Xvfb did not start" >&2
  exit 1
fi

status=0
DISPLAY=":$display" ZANDREL_WINEPREFIX="$prefix" \
  "$root/tools/wine-run" "$@" 7>&- || status=$?
exit "$status"
