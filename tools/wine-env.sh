# Sourced by the scripts that run Windows programs: a Wine prefix in the
# build tree (made once, reused), a persistent Wine server, and a virtual
# display large enough that DPI-scaled windows are never clamped.
# ZANDREL_WINEPREFIX names another prefix (a test's or the demo's own).
#
# What the rig starts for a prefix (its display, its Wine server, its desktop
# holder) is recorded by process id in PREFIX.rig/ beside it, so that each
# prefix, even two in one folder, has its own, and tools/wine-stop PREFIX
# ends exactly those.
_zandrel_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${ZANDREL_WINEPREFIX:-$_zandrel_root/build/windows/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# winemenubuilder off: it would copy the prefix's Start-menu shortcuts and
# file types into the real home folder (~/.local/share/applications).
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
export WINEARCH=win64

_zandrel_state="$WINEPREFIX.rig"
mkdir -p "$_zandrel_state"

# The virtual display belongs to this prefix: Xvfb picks a free display
# number itself (-displayfd), and its number and process id are recorded,
# so that other prefixes and checkouts on the machine keep their own
# displays and the rig ends only the one it started.
_zandrel_display() {
  local file="$_zandrel_state/xvfb" pid display out
  if [[ -f "$file" ]]; then
    read -r pid display <"$file"
    if [[ "$(cat "/proc/$pid/comm" 2>/dev/null)" == Xvfb ]]; then
      echo ":$display"
      return 0
    fi
  fi
  out="$(mktemp "$_zandrel_state/.xvfb-display.XXXXXX")"
  setsid Xvfb -displayfd 3 -screen 0 3000x2000x24 -nolisten tcp \
    3>"$out" >/dev/null 2>&1 </dev/null 8>&- &
  pid=$!
  for _ in $(seq 100); do [[ -s "$out" ]] && break; sleep 0.1; done
  display="$(head -n1 "$out")"
  rm -f "$out"
  if [[ -z "$display" ]]; then
    echo "wine-env: Xvfb did not start" >&2
    return 1
  fi
  echo "$pid $display" >"$file"
  echo ":$display"
}
if [[ -z "${DISPLAY:-}" ]]; then
  DISPLAY="$({ flock 8 && _zandrel_display; } 8>"$_zandrel_state/.xvfb.lock")"
  export DISPLAY
fi

(flock 9
 if [[ ! -f "$WINEPREFIX/.zandrel-ready" ]]; then
   wineboot -i >/dev/null 2>&1 || true
   # A crashing program ends at once instead of waiting in the debugger.
   wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
     /v Debugger /d '' /f >/dev/null 2>&1 || true
   wineserver -w
   touch "$WINEPREFIX/.zandrel-ready"
 fi
 # One server (and Wine's own service processes) kept alive between
 # programs, started with no inherited output: a test runner waiting for
 # the end of a program's output would otherwise wait for them too, and
 # each start then takes ~0.1 s instead of seconds.
 # The server runs in the foreground of a process of its own (-f), so the
 # process id recorded is the server's. It is this prefix's server while it
 # works in the prefix's server folder (named after the prefix's device and
 # inode), and ready once it has made its socket there.
 _zandrel_server="/server-$(printf '%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))"
 _zandrel_serves() {
   [[ "$(cat "/proc/$1/comm" 2>/dev/null)" == wineserver* &&
      "$(readlink "/proc/$1/cwd" 2>/dev/null)" == *"$_zandrel_server" ]]
 }
 _zandrel_server_pid="$(cat "$_zandrel_state/wineserver" 2>/dev/null || true)"
 if ! _zandrel_serves "${_zandrel_server_pid:-0}"; then
   rm -f "$_zandrel_state/wineserver"
   touch "$_zandrel_state/.server-starting"
   setsid wineserver -f -p60 >/dev/null 2>&1 </dev/null 9>&- &
   _zandrel_server_pid=$!
   for _ in $(seq 100); do
     _zandrel_serves "$_zandrel_server_pid" &&
       [[ "/proc/$_zandrel_server_pid/cwd/socket" -nt "$_zandrel_state/.server-starting" ]] && break
     # Gone: another server already serves the prefix (one started by hand);
     # the programs use that one, and nothing is recorded.
     kill -0 "$_zandrel_server_pid" 2>/dev/null || break
     sleep 0.05
   done
   if _zandrel_serves "$_zandrel_server_pid"; then
     echo "$_zandrel_server_pid" >"$_zandrel_state/wineserver"
   fi
   setsid wineboot >/dev/null 2>&1 </dev/null 9>&- || true
 fi
 # Xvfb runs no window manager: with Managed=N Wine draws the frames of
 # top-level windows itself (caption, icon, borders), so a screenshot shows
 # a window as a user sees it. Set once, through the server kept above.
 if [[ ! -f "$WINEPREFIX/.zandrel-frames" ]]; then
   wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f 9>&- \
     >/dev/null 2>&1 || true
   touch "$WINEPREFIX/.zandrel-frames"
 fi
 # Wine's own fonts (Debian's fonts-wine) go into the prefix's Fonts
 # folder: this Wine build does not load them from where the package puts
 # them, and without Marlett the caption buttons are drawn as letters.
 if [[ ! -f "$WINEPREFIX/.zandrel-fonts" && -d /usr/share/wine/fonts ]]; then
   cp -n /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
   touch "$WINEPREFIX/.zandrel-fonts"
 fi
 # The desktop's manager is started by the first program that needs the
 # desktop and keeps that program's standard error open; the holder
 # (tests/rig/desktop_holder.cpp, once built) is that first program, with
 # no output, so that no test's output pipe outlives the test.
 _zandrel_holder_exe="$_zandrel_root/build/windows/bin/wine_desktop_holder.exe"
 # (Every command here must succeed: under set -e a failure would end the
 # program's launch without a word.)
 _zandrel_holder_pid="$(cat "$_zandrel_state/desktop-holder" 2>/dev/null || true)"
 if [[ -f "$_zandrel_holder_exe" ]] &&
    ! grep -qs wine_desktop_holder "/proc/${_zandrel_holder_pid:-0}/cmdline"; then
   _zandrel_ready="$_zandrel_state/.desktop-holder-ready"
   rm -f "$_zandrel_ready"
   setsid wine "$_zandrel_holder_exe" </dev/null >"$_zandrel_ready" 2>/dev/null 9>&- &
   echo $! >"$_zandrel_state/desktop-holder"
   for _ in $(seq 100); do [[ -s "$_zandrel_ready" ]] && break; sleep 0.1; done
 fi
) 9>"$_zandrel_state/.wineprefix.lock"
