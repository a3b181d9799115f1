# Sourced by the scripts that run Windows programs: a Wine prefix in the
# build tree (made once, reused), a persistent Wine server, and a virtual
# display large enough that DPI-scaled windows are never clamped.
_zandrel_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${ZANDREL_WINEPREFIX:-$_zandrel_root/build/windows/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win64

if [[ -z "${DISPLAY:-}" ]]; then
  export DISPLAY=:87
  if [[ ! -e /tmp/.X11-unix/X87 ]]; then
    (flock 8
     if [[ ! -e /tmp/.X11-unix/X87 ]]; then
       setsid Xvfb :87 -screen 0 3000x2000x24 -nolisten tcp >/dev/null 2>&1 </dev/null 8>&- &
       for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X87 ]] && break; sleep 0.1; done
     fi) 8>/tmp/zandrel-xvfb.lock
  fi
fi

mkdir -p "$(dirname "$WINEPREFIX")"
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
 _zandrel_server="/server-$(printf '%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))"
 _zandrel_running=false
 for _pid in $(pgrep wineserver); do
   [[ "$(readlink "/proc/$_pid/cwd" 2>/dev/null)" == *"$_zandrel_server" ]] && _zandrel_running=true
 done
 if ! $_zandrel_running; then
   setsid wineserver -p60 >/dev/null 2>&1 </dev/null 9>&- || true
   setsid wineboot >/dev/null 2>&1 </dev/null 9>&- || true
 fi
) 9>"$(dirname "$WINEPREFIX")/.wineprefix.lock"
